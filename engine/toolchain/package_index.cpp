#include "engine/toolchain/package_index.h"

#include <vector>

#include <nlohmann/json.hpp>

std::string PinnedRelease::text() const {
    return (package.empty() ? name : package + ":" + name) + " " + version;
}

namespace {

using json = nlohmann::json;

// Follows the containers as they open and close, keeping for each object
// the few text fields that name a release; a platform that matches marks
// the package it is in, whose own name is known once that package closes.
class ReleaseFinder : public nlohmann::json_sax<json> {
public:
    explicit ReleaseFinder(const PinnedRelease& r) : want_(r) {}
    bool found = false;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& v) override {
        if (!stack_.empty() && !stack_.back().array) {
            Frame& f = stack_.back();
            if (key_ == "name") f.name = v;
            else if (key_ == "architecture") f.architecture = v;
            else if (key_ == "version") f.version = v;
        }
        key_.clear();
        return true;
    }
    bool key(string_t& k) override {
        key_ = k;
        return true;
    }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool end_object() override {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        const std::string& in = stack_.empty() ? std::string() : stack_.back().key;
        if (want_.package.empty()) {
            if (in == "libraries" && f.name == want_.name && f.version == want_.version) found = true;
        } else if (in == "platforms" && f.architecture == want_.name && f.version == want_.version) {
            // The object around the platforms array is the package.
            if (stack_.size() >= 2) stack_[stack_.size() - 2].matched = true;
        } else if (in == "packages" && f.matched && f.name == want_.package) {
            found = true;
        }
        return !found;  // stops the reading at the release
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Frame {
        bool array = false;
        std::string key;  // the member this container is the value of
        std::string name, architecture, version;
        bool matched = false;  // a package holding the release's platform
    };
    bool scalar() {
        key_.clear();
        return true;
    }
    bool open(bool array) {
        stack_.push_back({array, key_, {}, {}, {}, false});
        key_.clear();
        return true;
    }

    const PinnedRelease& want_;
    std::vector<Frame> stack_;
    std::string key_;
};

}  // namespace

bool indexLists(std::string_view indexText, const PinnedRelease& release) {
    ReleaseFinder finder(release);
    (void)json::sax_parse(indexText, &finder);
    return finder.found;
}
