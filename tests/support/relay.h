#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay on 127.0.0.1 in front of a server, on threads of its own: the test breaks every
// connection through it at the moment it chooses, as a network that goes away does.
class Relay {
public:
    explicit Relay(int targetPort);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int port() const { return m_port; }
    // Breaks every connection at once; later ones are broken as they come, until restore().
    // Returns when nothing more passes.
    void drop();
    void restore();
    int connections() const { return m_connections; }

private:
    void serve();
    void carry(int client, int server);

    int m_target;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex; // guards m_open and m_threads
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
