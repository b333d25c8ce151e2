// The Ethernet library's server over the back end's listening seam.
#include <Ethernet.h>

void EthernetServer::begin() { backend::listen(backend::Link::Ethernet, port_); }

EthernetClient EthernetServer::available() {
    std::shared_ptr<backend::Connection> c = backend::accept(backend::Link::Ethernet, port_);
    return c ? EthernetClient(std::move(c)) : EthernetClient();
}

// The library writes to every connected client; the sketch never does.
size_t EthernetServer::write(uint8_t) { return 0; }
size_t EthernetServer::write(const uint8_t*, size_t) { return 0; }
