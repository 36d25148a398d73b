/*
 * Forwards TCP on loopback. An acceptor thread runs serve(), and each accepted client gets its own
 * connection to the target plus a thread running carry(), which copies bytes both ways. m_open
 * lists the live sockets under m_mutex. drop() shuts them all down and waits for the carriers to
 * close them, and m_dropped keeps serve() and carry() from relaying until restore().
 */
#include "relay.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    // A blocking connect; the socket is closed on failure, so -1 is the only error result.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

Relay::Relay(int targetPort) : m_target(targetPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port stays 0 from the value-initialized address, so bind picks a free port and
    // getsockname reads it back. On any failure m_port stays 0 and no thread starts.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 32) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { serve(); });
}

Relay::~Relay()
{
    // The flag is set first, so a connection accepted while the listener goes down is closed
    // rather than relayed; the shutdown wakes the accept() blocked in serve().
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    if (m_acceptor.joinable())
        m_acceptor.join();
    // After drop() no carrier is copying. The acceptor has stopped, so m_threads no longer grows
    // while its threads are joined.
    drop();
    std::lock_guard lock(m_mutex);
    for (std::thread& thread : m_threads)
        thread.join();
}

void Relay::serve()
{
    for (;;) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0 || m_stopping) {
            if (client >= 0)
                ::close(client);
            return;
        }
        // Counted before the target is reached, so refused and dropped connections count too.
        ++m_connections;
        // While dropped, the client is accepted and then closed at once, so it sees its connection
        // end.
        const int server = m_dropped ? -1 : connectTo(m_target);
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_open.push_back(client);
        m_open.push_back(server);
        m_threads.emplace_back([this, client, server] { carry(client, server); });
    }
}

// Passes bytes both ways until either side ends or the relay drops the connection.
void Relay::carry(int client, int server)
{
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[64 * 1024];
    for (bool open = true; open;) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int n = 0; n < 2 && open; ++n) {
            if (!(fds[n].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(fds[n].fd, buffer, sizeof buffer);
            // End of stream, a read error or a drop ends both directions.
            if (got <= 0 || m_dropped) {
                open = false;
                break;
            }
            // write() may take only part of the buffer, so it loops until every byte read has been
            // passed on.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(fds[1 - n].fd, buffer + done, size_t(got - done));
                if (put <= 0) {
                    open = false;
                    break;
                }
                done += put;
            }
        }
    }
    std::lock_guard lock(m_mutex);
    for (const int fd : {client, server}) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Emptying m_open of both sockets is what drop() waits for.
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
    }
}

void Relay::drop()
{
    m_dropped = true;
    {
        std::lock_guard lock(m_mutex);
        for (const int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Every carrier sees its sockets end and closes them.
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_open.empty())
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Relay::restore()
{
    m_dropped = false;
}
