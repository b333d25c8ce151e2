// Routing, arguments and answers of the web server core; the back end feeds
// it requests (begin, close, handleClient live there).
#include "web_server_core.h"

#include <Arduino.h>

#include <algorithm>

namespace web {

std::vector<WebServerCore*>& servers() {
    // Servers are globals of the sketch, built and destroyed in another
    // translation unit: the list must outlive them.
    static auto* list = new std::vector<WebServerCore*>;
    return *list;
}

std::vector<std::pair<std::string, std::string>> decodeForm(const std::string& text) {
    auto unescape = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); i++) {
            char c = s[i];
            if (c == '+') {
                out.push_back(' ');
            } else if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(c);
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string::npos)
                fields.emplace_back(unescape(part), "");
            else
                fields.emplace_back(unescape(part.substr(0, eq)), unescape(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

WebServerCore::WebServerCore(int port) : port_(port) { servers().push_back(this); }

WebServerCore::~WebServerCore() {
    auto& list = servers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void WebServerCore::reset() {
    listening_ = false;
    routes_.clear();
    notFound_ = nullptr;
    current_ = HttpRequest{};
    path_.clear();
    response_ = HttpResponse{};
    sent_ = nullptr;
}

void WebServerCore::on(const String& uri, THandlerFunction handler) { on(uri, HTTP_ANY, std::move(handler)); }

void WebServerCore::on(const String& uri, HTTPMethod method, THandlerFunction handler) {
    routes_.push_back({uri.bytes(), method, std::move(handler)});
}

void WebServerCore::onNotFound(THandlerFunction handler) { notFound_ = std::move(handler); }

String WebServerCore::arg(const String& name) const {
    if (name == "plain") return String::fromBytes(current_.body);
    for (const auto& [key, value] : current_.args)
        if (key == name.bytes()) return String::fromBytes(value);
    return String();
}

bool WebServerCore::hasArg(const String& name) const {
    if (name == "plain") return !current_.body.empty();
    for (const auto& a : current_.args)
        if (a.first == name.bytes()) return true;
    return false;
}

int WebServerCore::args() const { return static_cast<int>(current_.args.size()) + (current_.body.empty() ? 0 : 1); }

void WebServerCore::send(int code, const char* content_type, const String& content) {
    response_.code = code;
    response_.contentType = content_type ? content_type : "text/html";
    response_.body = content.bytes();
    response_.headers = std::move(pendingHeaders_);
    pendingHeaders_.clear();
    response_.sends++;
    response_.atMs = static_cast<uint32_t>(millis());
    if (sent_ && *sent_) (*sent_)(response_);
}

void WebServerCore::send(int code, const String& content_type, const String& content) {
    send(code, content_type.c_str(), content);
}

void WebServerCore::sendHeader(const String& name, const String& value, bool first) {
    auto header = std::make_pair(name.bytes(), value.bytes());
    if (first)
        pendingHeaders_.insert(pendingHeaders_.begin(), header);
    else
        pendingHeaders_.push_back(header);
}

HttpResponse WebServerCore::serve(const HttpRequest& request, const SentFunction& sent) {
    current_ = request;
    response_ = HttpResponse{};
    pendingHeaders_.clear();
    // Cleared again however the handler ends, a restart's exception included.
    struct SentScope {
        const SentFunction*& slot;
        ~SentScope() { slot = nullptr; }
    } scope{sent_};
    sent_ = &sent;
    // The path routes; the query and a url-encoded body add arguments, as the
    // cores' servers parse them.
    size_t q = request.uri.find('?');
    path_ = request.uri.substr(0, q);
    if (q != std::string::npos)
        for (auto& f : decodeForm(request.uri.substr(q + 1))) current_.args.push_back(f);
    if (request.contentType.rfind("application/x-www-form-urlencoded", 0) == 0)
        for (auto& f : decodeForm(request.body)) current_.args.push_back(f);

    const Route* route = nullptr;
    for (const auto& r : routes_) {
        if (r.uri == path_ && (r.method == HTTP_ANY || r.method == request.method)) {
            route = &r;
            break;
        }
    }
    if (route) {
        THandlerFunction handler = route->handler;  // a handler may add routes
        handler();
    }
    else if (notFound_)
        notFound_();
    else
        send(404, "text/plain", String("Not found: ") + String::fromBytes(path_));
    return response_;
}

} // namespace web
