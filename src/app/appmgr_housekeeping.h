// Small routines of the application manager's start-up: the installation
// settings the host keeps for the original platform's registry, the search path,
// the application centre's pre-download setting and ending a program's processes.
#pragma once

#include <string>
#include <vector>

namespace ktrx {

// The host portal's installation folder; empty when unknown.
std::string HostPortalInstallFolder();
// True only when the assistant program's configured folder exists.
bool AssistantInstalled();
// False only when the region's tax client is configured and its folder exists;
// true for a missing key or folder and for regions other than 13 and 44.
bool RegionalTaxClientMissing();
// Writes PreDownload/ktrx = "ktrx" into "<system drive>/Quillon/Common/AppCenter.ini"
// when that file exists; nothing otherwise. The system drive is $SYSTEMDRIVE, or
// the application folder when it is not set.
void AppCenterPreDownload();

// Adds to the process search path ("PATH", entries joined with ":") each entry of
// the ";"-separated list that, below appFolder, names an existing folder under
// appFolder; others are logged and skipped. A folder already on the path is not
// added again. Answers the folders taken, in order.
std::vector<std::string> AddSearchPaths(const std::string& appFolder, const std::string& entries);

// Ends every process of the current user whose executable is exactly file: SIGTERM,
// then SIGKILL when it has not ended within the wait; a bounded number of rounds.
// True when none is left; otherwise false with error
// "KillAllProcessbyFile [<file>] GetLastErr <errno> ".
bool KillAllProcessbyFile(const std::string& file, std::string& error);

}  // namespace ktrx
