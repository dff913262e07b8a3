// Helper for bench/dns/run.
//
//   dnsbench respond ADDR PORT THREADS [silent]
//       answers every query with one A record 192.0.2.1 (question copied)
//       from its receiving threads, in recvmmsg/sendmmsg batches; "silent"
//       reads and drops everything (a dead upstream).
//   dnsbench first ADDR PORT NAME EXPECTED START_NS TIMEOUT_S
//       asks for NAME (A) until the answer's address is EXPECTED and prints
//       the seconds since START_NS (CLOCK_REALTIME nanoseconds); "timeout" at
//       the deadline.
//   dnsbench latency ADDR PORT NAMEFILE COUNT
//       asks COUNT names from NAMEFILE one after another and prints
//       "p50 p99 max lost" in milliseconds.
//   dnsbench slow ADDR PORT NAMEFILE COUNT CLIENTS
//       opens CLIENTS TCP connections, each from a loopback address of its
//       own, that send a query's first bytes and then one more byte a second;
//       while they are connected, measures COUNT names over UDP and then
//       COUNT over TCP (a connection per query) and prints
//       "udp p50 p99 max lost tcp p50 p99 max lost" in milliseconds.
//   dnsbench names COUNT SEED
//       prints COUNT deterministic domain names, one a line.

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The host must be a dotted IPv4 address, as no names are resolved. Port 0 is valid too: slow()
// uses it to let the system choose a source port.
sockaddr_in addressOf(const char* host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

// Builds a DNS query in wire form: a 12-byte header with the id, recursion desired and one
// question, then the name, type A and class IN. For "ab.c" the name becomes 2 a b 1 c 0, and the
// whole query is 22 bytes. Labels must not exceed 63 bytes, which is not checked here.
Bytes query(const std::string& name, std::uint16_t id) {
    Bytes out = {static_cast<std::uint8_t>(id >> 8),
                 static_cast<std::uint8_t>(id),
                 1,
                 0,
                 0,
                 1,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        // Empty labels are skipped, because a zero length byte would end the name early. "a.com."
        // therefore gives the same query as "a.com".
        if (dot > start) {
            out.push_back(static_cast<std::uint8_t>(dot - start));
            out.insert(out.end(), name.begin() + static_cast<long>(start),
                       name.begin() + static_cast<long>(dot));
        }
        start = dot + 1;
    }
    // The zero that ends the name, then type 1 (A) and class 1 (IN), two bytes each.
    out.insert(out.end(), {0, 0, 1, 0, 1});
    return out;
}

// The first A record's address of a reply to `id`, or "".
std::string answerAddress(const std::uint8_t* reply, size_t size, std::uint16_t id) {
    // Bytes 6 and 7 count the answer records, so a reply without any, such as one for a name that
    // does not exist, gives "".
    if (size < 12 || (reply[0] << 8 | reply[1]) != id || (reply[6] << 8 | reply[7]) == 0)
        return "";
    size_t at = 12;
    // Steps over the question's name one label at a time. For "ab.c" at goes from 12 to 15 to 17,
    // where the closing zero is.
    while (at < size && reply[at] != 0)
        at += 1 + reply[at];
    // The closing zero, the type and the class make five bytes, so at is now at the first answer
    // record: 22 for "ab.c".
    at += 5;
    // Expects the record's name to be a compression pointer, as respond() writes it. A record that
    // spells its name out gives "".
    if (at + 12 > size || reply[at] != 0xC0)
        return "";
    // Within the record the type is at offset 2, the data length at 10 and the data at 12. Only
    // the first record is looked at, so a reply that starts with a CNAME gives "" even if an A
    // record follows.
    if ((reply[at + 2] << 8 | reply[at + 3]) != 1 || (reply[at + 10] << 8 | reply[at + 11]) != 4 ||
        at + 16 > size)
        return "";
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, reply + at + 12, text, sizeof text);
    return text;
}

int respond(const char* host, int port, int threads, bool silent) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        // Lets each thread bind a socket of its own to the same address, and the kernel spreads
        // the queries over them. It has to be set before bind.
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        const int receiveBuffer = 1 << 20; // the same room steward-dns asks for
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const auto address = addressOf(host, port);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            std::perror("bind");
            return 1;
        }
        workers.emplace_back([fd, silent] {
            constexpr int batch = 32;
            // One set of buffers per thread, kept off the stack. They hold the query and then the
            // reply, which is built in place.
            static thread_local std::uint8_t buffers[batch][1500];
            sockaddr_in senders[batch];
            iovec vectors[batch];
            mmsghdr messages[batch];
            for (;;) {
                for (int i = 0; i < batch; ++i) {
                    // Receives at most 1400 bytes into a 1500-byte buffer, which leaves room for
                    // the 16-byte record appended below. The arrays are set up again each round
                    // because sending changes their lengths and order.
                    vectors[i] = {buffers[i], 1400};
                    messages[i] = {};
                    messages[i].msg_hdr.msg_name = &senders[i];
                    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
                    messages[i].msg_hdr.msg_iov = &vectors[i];
                    messages[i].msg_hdr.msg_iovlen = 1;
                }
                // Waits for one query and then takes whatever else is already there, up to 32, so
                // a lone query is not held back to fill a batch.
                const int n = ::recvmmsg(fd, messages, batch, MSG_WAITFORONE, nullptr);
                // In silent mode the batch has been read by now and is simply forgotten, so the
                // socket's buffer doesn't fill up and the sender gets no answer.
                if (n <= 0 || silent)
                    continue;
                int out = 0;
                for (int i = 0; i < n; ++i) {
                    std::uint8_t* m = buffers[i];
                    size_t size = messages[i].msg_len, at = 12;
                    if (size < 12)
                        continue;
                    while (at < size && m[at] != 0)
                        at += 1 + m[at];
                    // Moves past the question. If the query was cut short, at ends up beyond size
                    // and the query is dropped.
                    at += 5;
                    if (at > size)
                        continue;
                    // Marks the message as a response and keeps only the recursion-desired bit of
                    // the query. The next byte sets recursion available with response code 0.
                    m[2] = 0x80 | (m[2] & 1);
                    m[3] = 0x80;
                    // One answer and no authority or additional records. An additional record in
                    // the query, as EDNS adds, is therefore dropped, and the answer is written
                    // where it began.
                    m[6] = 0, m[7] = 1, m[8] = m[9] = m[10] = m[11] = 0;
                    // The first two bytes point back to offset 12, where the question's name
                    // starts, so the record has the same size for any name.
                    const std::uint8_t record[16] = {0xC0, 0x0C, 0, 1, 0,   1, 0, 0,
                                                     0,    60,   0, 4, 192, 0, 2, 1};
                    std::memcpy(m + at, record, sizeof record);
                    vectors[i].iov_len = at + sizeof record;
                    // Closes the gaps left by skipped queries. out never passes i, so no entry
                    // still to be handled is overwritten, and the copied header still points to
                    // the right sender.
                    messages[out] = messages[i];
                    messages[out].msg_hdr.msg_iov = &vectors[i];
                    ++out;
                }
                if (out > 0)
                    ::sendmmsg(fd, messages, static_cast<unsigned>(out), 0);
            }
        });
    }
    // The workers loop without end, so once they run the responder serves until the process is
    // ended.
    for (auto& worker : workers)
        worker.join();
    return 0;
}

// The wall clock, since START_NS is taken outside this process and a steady clock could not be
// compared with it. Only first() uses it; the latency figures use the steady clock.
double nowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One exchange; the reply's first A address, "" for another answer, and
// nothing (returns false) when no reply came in time.
bool ask(int fd, const std::string& name, std::uint16_t id, int timeoutMs, std::string& address) {
    const Bytes q = query(name, id);
    if (::send(fd, q.data(), q.size(), 0) < 0)
        return false;
    // Fixed once for the whole exchange, so unrelated replies arriving in between do not lengthen
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t reply[1500];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd entry{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0)
            return false;
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        // A reply with another id, such as a late one to an earlier query on the same socket, is
        // discarded and the wait goes on with the time that is left.
        if (n >= 12 && (reply[0] << 8 | reply[1]) == id) {
            address = answerAddress(reply, static_cast<size_t>(n), id);
            return true;
        }
    }
}

// Connecting a UDP socket sends nothing. It fixes the peer, so send needs no address and datagrams
// from elsewhere are not delivered. The caller closes the descriptor.
int connected(const char* host, int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const auto address = addressOf(host, port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

// Asks again until the answer changes to expected, so it shows how long a change took to have
// effect. The time runs from start, which may lie well before this process began.
int first(const char* host, int port, const std::string& name, const std::string& expected,
          double start, double timeout) {
    std::uint16_t id = 1;
    while (nowSeconds() - start < timeout) {
        // Each attempt gets a new socket, so a late reply to an earlier attempt can't be taken for
        // this one.
        const int fd = connected(host, port);
        std::string address;
        const bool replied = ask(fd, name, ++id, 20, address);
        ::close(fd);
        // A reply with another address, or with none, means the change is not visible yet and
        // leads to another attempt.
        if (replied && address == expected) {
            std::printf("%.3f\n", nowSeconds() - start);
            return 0;
        }
        if (!replied)
            continue; // the 20 ms wait was the pause
        // A server that still gives the old answer replies at once, so without this pause the loop
        // would ask as fast as it could.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("timeout\n");
    return 1;
}

int latency(const char* host, int port, const char* file, int count) {
    std::vector<std::string> names;
    std::ifstream in(file);
    // Takes up to 100000 lines and keeps what precedes the first space. A line without a space is
    // kept whole.
    for (std::string line; std::getline(in, line) && names.size() < 100000;)
        names.push_back(line.substr(0, line.find(' ')));
    if (names.empty())
        return 1;
    const int fd = connected(host, port);
    std::vector<double> times;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        std::string address;
        const auto begin = std::chrono::steady_clock::now();
        // Names repeat from the start when count exceeds the list, and the id is the low 16 bits
        // of i. Any reply in time counts, whatever its address.
        if (!ask(fd, names[static_cast<size_t>(i) % names.size()], static_cast<std::uint16_t>(i),
                 1000, address)) {
            // Lost queries are counted separately and leave no time behind, so the percentiles and
            // the maximum describe answered queries only.
            ++lost;
            continue;
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    std::sort(times.begin(), times.end());
    // Picks the value at index q times n, rounded down, from the sorted times: with 150 of them
    // p50 is index 75 and p99 is index 148. The bound keeps the index inside the list, and an
    // empty list gives 0.
    auto at = [&](double q) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(q * times.size()))];
    };
    std::printf("%.3f %.3f %.3f %d\n", at(0.5), at(0.99), times.empty() ? 0.0 : times.back(), lost);
    return 0;
}

// The output depends only on the arguments. With the same seed, a larger count begins with the
// same lines and adds more.
int names(long count, unsigned long seed) {
    static const char* tlds[] = {"com", "net", "org", "info", "io", "xyz", "co.uk", "de"};
    std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    auto next = [&] {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 64 bits.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Returns the top 31 bits, because the low bits of such a generator repeat after short
        // periods and the callers take small remainders.
        return static_cast<std::uint32_t>(state >> 33);
    };
    std::string line;
    for (long i = 0; i < count; ++i) {
        line.clear();
        // One to three random labels, each 4 to 13 characters long. With the index label and the
        // ending, a line looks like "k3fa.n7.com".
        const int labels = 1 + static_cast<int>(next() % 3);
        for (int l = 0; l < labels; ++l) {
            const int length = 4 + static_cast<int>(next() % 10);
            for (int c = 0; c < length; ++c)
                line.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[next() % 36]);
            line.push_back('.');
        }
        // The index keeps every name distinct.
        line.append("n")
            .append(std::to_string(i))
            .append(".")
            .append(tlds[next() % 8])
            .append("\n");
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

} // namespace

// One exchange over a new TCP connection, as a stub resolver retrying over
// TCP makes it.
bool askTcp(const char* host, int port, const std::string& name, std::uint16_t id, int timeoutMs,
            std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{0, timeoutMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const auto to = addressOf(host, port);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    if (ok) {
        const Bytes q = query(name, id);
        // Over TCP a DNS message follows its length in two bytes, high byte first: a 22-byte query
        // is preceded by 0 and 22. Both go out in one send.
        Bytes framed = {static_cast<std::uint8_t>(q.size() >> 8),
                        static_cast<std::uint8_t>(q.size())};
        framed.insert(framed.end(), q.begin(), q.end());
        ok = ::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) == ssize_t(framed.size());
    }
    std::uint8_t reply[1502];
    size_t got = 0;
    // A reply can arrive in pieces. The loop first needs the two length bytes and then as many
    // more as they announce; the left-hand test keeps it from reading the length before it is
    // there.
    while (ok && (got < 2 || got < 2 + size_t(reply[0] << 8 | reply[1]))) {
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        if (n <= 0)
            ok = false;
        else
            got += size_t(n);
    }
    ::close(fd);
    // The length prefix is skipped before parsing. A complete reply without a usable address still
    // returns true, with address empty, so it is not counted as lost.
    if (ok)
        address = answerAddress(reply + 2, got - 2, id);
    return ok;
}

// Times count exchanges, whatever their transport: ask returns false for a lost one. names must
// not be empty, as the index is taken modulo its size. No newline is printed, so slow() can put
// two results on one line.
template <typename Ask> void measure(int count, const std::vector<std::string>& names, Ask ask) {
    std::vector<double> times;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        std::string address;
        const auto begin = std::chrono::steady_clock::now();
        if (!ask(names[static_cast<size_t>(i) % names.size()], static_cast<std::uint16_t>(i),
                 address)) {
            ++lost;
            continue;
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(q * times.size()))];
    };
    std::printf("%.3f %.3f %.3f %d", at(0.5), at(0.99), times.empty() ? 0.0 : times.back(), lost);
}

// Opens the slow connections first, keeps them fed from a second thread, and measures UDP and then
// TCP while they are held.
int slow(const char* host, int port, const char* file, int count, int clients) {
    std::vector<std::string> names;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line) && names.size() < 100000;)
        names.push_back(line.substr(0, line.find(' ')));
    if (names.empty())
        return 1;
    std::vector<int> dripping;
    const auto to = addressOf(host, port);
    for (int i = 0; i < clients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const std::string from = "127.0.3." + std::to_string(i % 250 + 1);
        const auto local = addressOf(from.c_str(), 0);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        // A connection that is refused is left out and the run continues, so fewer than clients
        // may be held during the measurement.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            continue;
        }
        // The prefix announces 40 bytes and only one of them follows. At one byte a second the
        // message stays incomplete for about another 39 seconds.
        const std::uint8_t head[3] = {0, 40, 0x12};
        ::send(fd, head, sizeof head, MSG_NOSIGNAL);
        dripping.push_back(fd);
    }
    // Written by this thread while the other reads it, hence atomic.
    std::atomic<bool> done{false};
    std::thread drip([&] {
        while (!done) {
            // Safe to read from this thread because the list is not changed after the thread
            // starts.
            for (const int fd : dripping) {
                const std::uint8_t byte = 0;
                ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            // The one-second pause is taken in tenths, so the thread notices done quickly and the
            // join below does not wait a full second.
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const int udp = connected(host, port);
    std::printf("udp ");
    measure(count, names, [&](const std::string& name, std::uint16_t id, std::string& address) {
        return ask(udp, name, id, 1000, address);
    });
    std::printf(" tcp ");
    measure(count, names, [&](const std::string& name, std::uint16_t id, std::string& address) {
        // Each query opens its own connection, so connecting is part of the measured time, unlike
        // the UDP run with its single socket.
        return askTcp(host, port, name, id, 1000, address);
    });
    std::printf("\n");
    done = true;
    // The thread must have ended before the descriptors are closed, or it could send to a closed
    // one.
    drip.join();
    for (const int fd : dripping)
        ::close(fd);
    ::close(udp);
    return 0;
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "respond" && argc >= 5)
        return respond(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                       argc > 5 && std::string(argv[5]) == "silent");
    // START_NS is converted from nanoseconds to seconds to match nowSeconds().
    if (mode == "first" && argc == 8)
        return first(argv[2], std::atoi(argv[3]), argv[4], argv[5], std::atof(argv[6]) / 1e9,
                     std::atof(argv[7]));
    if (mode == "latency" && argc == 6)
        return latency(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]));
    if (mode == "slow" && argc == 7)
        return slow(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
    if (mode == "names" && argc == 4)
        return names(std::atol(argv[2]), std::strtoul(argv[3], nullptr, 10));
    // Reached for an unknown mode and also for a known one with the wrong number of arguments.
    std::fprintf(stderr, "usage: see the comment at the top of dnsbench.cpp\n");
    return 2;
}
