// The root command `kelvane`: help and version flags, the version text, the shared App and
// the subcommands.
#pragma once

#include <memory>
#include <string>

#include "command/command.h"
#include "core/stream.h"

namespace kelvane::root {

// The build properties printed by --version.
struct Properties {
  std::string Name;
  std::string Version;
  std::string BuildTime;
  std::string BuildNode;

  // The three version lines: name and version, build time and node, target OS and architecture.
  std::string VersionText() const;
  Result<> PrintVersion(OutputStream& out) const { return out.Write(VersionText()); }
};

// The operating system and processor architecture the build targets ("linux", "amd64").
std::string_view TargetOS();
std::string_view TargetArch();

// The root command, fully wired with the shared App and the subcommands.
std::unique_ptr<command::Command> NewRoot(std::string name, std::string version, std::string build_time,
                                 std::string build_node);

}  // namespace kelvane::root
