// Starting the sibling programs of the installation. A program is named by a key
// of host.ini, section [Programs] (for example "VMQTS.exe=/opt/velmora/VMQTS/VMQTS");
// it starts only when its configured path is absolute, lies under the agency root
// (the installation), names an executable file, and then without a shell.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ktrx::host {

enum class LaunchResult { kStarted, kNotConfigured, kFailed };

// Starts the program configured under name with args. pid receives the child's id
// when started; error the reason otherwise.
LaunchResult LaunchProgram(const std::string& name, const std::vector<std::string>& args, std::string& error,
                           pid_t* pid = nullptr);

// The configured path of a program, empty when none.
std::string ConfiguredProgram(const std::string& name);

}  // namespace ktrx::host
