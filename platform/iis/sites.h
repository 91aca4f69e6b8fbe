// The web-server operations: sites, virtual folders, properties, site states and the anonymous user, on the
// metabase through the ADSI objects (the IIS 6 road of the setup engine; the administration bridge libraries
// run the same operations inside). None of them raises or shows anything: failures are their results.
#pragma once

#include <string>
#include <string_view>

#include "platform/iis/requests.h"

namespace platform::iis {

// The host the operations address ("localhost" until set); only this machine's names reach a web server.
void SetIISHostName(std::string_view host);
std::string IISHostName();

std::string IISGetSiteList();                         // ServerComments joined with "$NEWLINE$"
int IISGetSiteIndex(std::string_view serverComment);  // 0 when none
bool IISGetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property, std::string& value,
                    bool extended);  // value "!ERROR!" on failure
bool IISSetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                    std::string_view value, bool extended);
bool IISCreateSite(const SiteRequest& request);
// Isolation 1, 2, 3 become AppCreate2's 0, 2, 1; with `isolationAsGiven` (the bridge) the code is kept.
bool IISCreateVirtualFolder(const FolderRequest& request, bool isolationAsGiven = false);
bool IISDeleteVirtualFolder(int site, std::string_view folder);
int IISGetSiteState(int site);             // -1 when it cannot be read
bool IISControlSite(int site, int action);  // 0 start, 1 stop, 2 pause, 3 continue
bool IISDeleteSite(int site);
// The anonymous user a new site would get: the value it would inherit, read without creating a site.
std::string IISGetAnonymousUser();
int GetFreeIISSiteNumber();  // -1 when the web service cannot be reached

// MajorVersion x 10 + MinorVersion of HKLM\SOFTWARE\Microsoft\INetStp, read with plain access; -1 without.
int webServerLevel();

// "Root" or "Root/<folder>".
std::string IISFolderKey(std::string_view folder);

}  // namespace platform::iis
