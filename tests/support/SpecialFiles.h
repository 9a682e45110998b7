// Files that are no regular files, for tests of what the program refuses to read or writes
// through: FIFOs, listening sockets and pipes that never get a byte.
#pragma once

#include <string>

namespace zelkar::test {

// Makes a FIFO at `path`; throws when it cannot.
void MakeFifo(const std::string& path);

// A Unix socket bound at a path while the owner lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int m_fd = -1;
};

// A pipe of this process whose write end stays open and never gets a byte: a read of its read
// end waits for ever. ReadEnd() is its descriptor number, for names such as /proc/self/fd/N.
class IdlePipe {
public:
    IdlePipe();
    ~IdlePipe();
    IdlePipe(const IdlePipe&) = delete;
    IdlePipe& operator=(const IdlePipe&) = delete;

    int ReadEnd() const { return m_fds[0]; }
    int WriteEnd() const { return m_fds[1]; }

private:
    int m_fds[2] = {-1, -1};
};

}  // namespace zelkar::test
