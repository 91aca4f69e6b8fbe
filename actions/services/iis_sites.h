// The web-server operations of the setup engine. Each first asks IsIIS7OrLater: on IIS 7 and later it calls
// the administration bridge (the two helper libraries written into the support folder, loaded by path for each
// call), else the metabase road of platform/iis (sites.h). None of them raises or shows anything.
#pragma once

#include <string>
#include <string_view>

#include "platform/iis/requests.h"

namespace actions {

// The host the metabase road addresses ("localhost" until set).
void SetIISHostName(std::string_view host);
// The images of ahadmin_wrapper.dll and ahadmin_wrapper_ex.dll that the program carries; without them the
// IIS 7 answers take the metabase road too.
void SetIISHelperImages(std::string_view dll, std::string_view dllEx);
// The support folder the helpers are written into (SUPPORTDIR, with or without a trailing backslash).
void SetIISSupportFolder(std::string_view folder);
// Deletes the written helpers (once, at shutdown); nothing when none were written.
void DeleteIISHelpers();
// The host paths of the written helpers; empty before they are written.
std::string IISHelperPath();
std::string IISHelperExPath();

// MajorVersion x 10 + MinorVersion above 69; the first true answer of a run writes the helpers.
bool IsIIS7OrLater();

std::string IISGetSiteList();
int IISGetSiteIndex(std::string_view serverComment);
bool IISGetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property, std::string& value,
                    bool extended);
bool IISSetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                    std::string_view value, bool extended);
bool IISCreateSite(const platform::iis::SiteRequest& request);
bool IISCreateVirtualFolder(const platform::iis::FolderRequest& request);
bool IISDeleteVirtualFolder(int site, std::string_view folder);
int IISGetSiteState(int site);
bool IISControlSite(int site, int action);
bool IISDeleteSite(int site);
std::string IISGetAnonymousUser();
int GetFreeIISSiteNumber();

}  // namespace actions
