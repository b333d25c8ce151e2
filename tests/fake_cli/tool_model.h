// The fake tool's model of what the real one does with its folders when
// FAKE_CLI_NET is set ("online", "proxy" or "offline"; fake_net.h): the
// index update, core and library downloads and installs, and what a compile
// needs. What is online is the catalogue (catalog.h); the tool reads only
// what its folders hold.
//
// As the real tool: it keeps archives in ARDUINO_DIRECTORIES_DOWNLOADS
// (packages/, libraries/), index files, installed cores and tools in
// ARDUINO_DIRECTORIES_DATA (packages/<packager>/hardware/<arch>/<version>,
// packages/<packager>/tools/<name>/<version>), installed libraries in
// ARDUINO_DIRECTORIES_USER (libraries/<name>).
//
// - Every call first fetches a missing package_index.json and
//   library_index.json, then installs the built-in tools (ctags,
//   serial-discovery, mdns-discovery) into a data folder that lacks them,
//   from the downloads folder when their archives are there, else from the
//   network; failing that (offline) it warns on standard error and goes on.
// - "core update-index" fetches package_index.json and each index of
//   --additional-urls: one line "Downloading index: <name> downloaded" or
//   "... Download failed" each on standard output and, when any failed,
//   "Some indexes could not be updated." on standard error and exit 1.
//   "lib update-index" the same for library_index.json alone.
// - "core install|download <packager:arch>[@version]" takes the release
//   from the indexes of the data folder (package_index.json and those of
//   --additional-urls): the version named, else the newest listed. A
//   release the indexes lack exits 7. Its archive and those of its tools
//   are taken from the downloads folder when they are there with the size
//   and checksum the index gives, else downloaded (offline: the real tool's
//   "no such host" error, exit 1; a damaged archive in the folder fails its
//   integrity check). install then installs the tools and the platform,
//   replacing another installed version of it ("Replacing platform ...").
//   The release named and installed already: "Platform ... already
//   installed", whatever the index says.
// - "lib install|download <name>[@version]" the same with library_index.json.
// - "compile" needs ctags, the board's platform and, for a LAN build (the
//   sketch's header sets KORVA_LAN_MODE 1), the Ethernet library installed.
//   For the ESP32 (core 3.1 and later) it fails, as the real toolchain
//   does, when the data folder, the user folder, the build folder, the
//   sketch or TEMP/TMP holds a byte outside printable ASCII or a space; for
//   the ESP8266 when one of them holds a byte outside ASCII.
// FAKE_CLI_QUARANTINE names an archive that a virus scanner takes away from
// the downloads folder as soon as the tool has written it.
// Without the three folder variables it refuses to run, so a test can never
// touch a real profile.
#pragma once

#include <string>
#include <vector>

// Whether the model is on (FAKE_CLI_NET set).
bool modelEnabled();
// Runs the call; the tool's exit code.
int runModel(const std::vector<std::string>& args);
