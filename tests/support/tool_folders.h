// The command-line tool's data and user folders for a test, given to the
// worker and the tool as the environment variables ARDUINO_DIRECTORIES_DATA
// and ARDUINO_DIRECTORIES_USER, with cores and libraries installed in them
// in the layout the real tool installs them in.
#pragma once

#include <string>

class ToolFoldersSetup {
public:
    // dir/data and dir/user, both made; the variables are unset again when
    // the object goes.
    explicit ToolFoldersSetup(const std::string& dir);
    ~ToolFoldersSetup();
    ToolFoldersSetup(const ToolFoldersSetup&) = delete;
    ToolFoldersSetup& operator=(const ToolFoldersSetup&) = delete;

    // packages/<vendor>/hardware/<arch>/<version>/platform.txt; another
    // installed version goes, as the tool replaces it.
    void installCore(const std::string& core, const std::string& version) const;
    // libraries/<name>/library.properties with the name and version.
    void installLibrary(const std::string& name, const std::string& version) const;

    const std::string data, user;
};
