#include "launcher/payload.h"

#include <string>

std::string_view PayloadEntry::name() const {
    std::string_view n = path;
    if (isDir() && !n.empty() && n.back() == '/') n.remove_suffix(1);
    return n;
}

// The directory part of a slash path without its trailing "/"; "" at the top.
static std::string_view parentOf(std::string_view name) {
    size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

const PayloadEntry* PayloadTree::find(std::string_view path) const {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    for (const PayloadEntry& e : entries_)
        if (e.name() == path) return &e;
    return nullptr;
}

Result<std::string_view> PayloadTree::readFile(std::string_view path) const {
    Result<std::string_view> r;
    const PayloadEntry* e = find(path);
    if (!e)
        r.err = Error("open " + std::string(path) + ": file does not exist");
    else if (e->isDir())
        r.err = Error("read " + std::string(path) + ": is a directory");
    else
        r.value = e->bytes;
    return r;
}

Error PayloadTree::walk(std::string_view root, const PayloadVisitor& visit) const {
    const PayloadEntry* e = find(root);
    if (!e) return Error("open " + std::string(root) + ": file does not exist");
    if (!e->isDir()) return visit(*e);
    return walkFrom(*e, visit);
}

// The children of a directory sit together in entries_, already in name
// order, so one scan per directory finds them in visiting order.
Error PayloadTree::walkFrom(const PayloadEntry& dir, const PayloadVisitor& visit) const {
    if (Error err = visit(dir)) return err;
    for (const PayloadEntry& e : entries_) {
        if (parentOf(e.name()) != dir.name()) continue;
        Error err = e.isDir() ? walkFrom(e, visit) : visit(e);
        if (err) return err;
    }
    return Error();
}
