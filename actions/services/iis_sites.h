// The web-server operations of the setup engine: sites, virtual folders, properties, site states and the
// anonymous user, on the metabase through the ADSI objects of platform/iis (the IIS 6 road). On IIS 7 and
// later each operation takes the administration bridge instead (iis_bridge.h) when one is installed. None of
// them raises or shows anything: failures are their results.
#pragma once

#include <string>
#include <string_view>

#include "platform/iis/requests.h"

namespace actions {

// The host the operations address ("localhost" until set); only this machine's names reach a web server.
void SetIISHostName(std::string_view host);
std::string IISHostName();

// MajorVersion x 10 + MinorVersion of HKLM\SOFTWARE\Microsoft\INetStp above 69 (plain read access).
bool IsIIS7OrLater();

std::string IISGetSiteList();                         // ServerComments joined with "$NEWLINE$"
int IISGetSiteIndex(std::string_view serverComment);  // 0 when none
bool IISGetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property, std::string& value,
                    bool extended);  // value "!ERROR!" on failure
bool IISSetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                    std::string_view value, bool extended);
bool IISCreateSite(const platform::iis::SiteRequest& request);
bool IISCreateVirtualFolder(const platform::iis::FolderRequest& request);
bool IISDeleteVirtualFolder(int site, std::string_view folder);
int IISGetSiteState(int site);             // -1 when it cannot be read
bool IISControlSite(int site, int action);  // 0 start, 1 stop, 2 pause, 3 continue
bool IISDeleteSite(int site);
// The anonymous user a new site would get: the value it would inherit, read without creating a site.
std::string IISGetAnonymousUser();
int GetFreeIISSiteNumber();  // -1 when the web service cannot be reached

// "Root" or "Root/<folder>".
std::string IISFolderKey(std::string_view folder);

}  // namespace actions
