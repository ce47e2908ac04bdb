#include "http/MarketServer.h"

#include "http/MarketHttp.h"
#include "http/SocketActivation.h"
#include "http/UnixListenSocket.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace market {

namespace {

using Clock = std::chrono::steady_clock;

// Memory the library may use per connection for the request head and the answer's headers;
// a head that does not fit is refused with 414 (request line) or 431 (header fields).
constexpr std::size_t kConnectionMemory = kMaxTargetBytes;
// Descriptors kept back from the connection limit for the listening socket, epoll, wake-up
// pipes and the lists read at start.
constexpr rlim_t kReservedDescriptors = 32;
// The largest request body read: the settings and a credential are a few hundred bytes; the
// terms whose signals are asked at once may take megabytes (kMaxRequestBodyBytes).
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

std::size_t BodyLimit(std::string_view target) {
    return target.substr(0, kSignalsPath.size()) == kSignalsPath ? kMaxRequestBodyBytes
                                                                 : kMaxBodyBytes;
}

std::string BodyLimitText(std::size_t bytes) {
    return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
                                : std::to_string(bytes / 1024) + " KiB";
}

unsigned ConnectionLimit(unsigned wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur <= 2 * kReservedDescriptors)
        return wanted;
    return static_cast<unsigned>(std::min<rlim_t>(wanted, limit.rlim_cur - kReservedDescriptors));
}

unsigned ThreadCount(unsigned wanted) {
    if (wanted > 0)
        return wanted;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// Start-up errors from the library ("Failed to bind to port 8380: Address already in use") are
// kept for the caller's message; once serving, the library's complaints about single bad
// requests are dropped, as the client already got its answer.
struct StartLog {
    std::mutex mutex;
    std::string text;
    bool collecting = true;
};

void Log(void* cls, const char* format, va_list args) {
    auto* log = static_cast<StartLog*>(cls);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard lock(log->mutex);
    if (!log->collecting)
        return;
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
        text.remove_suffix(1);
    if (!log->text.empty())
        log->text += "; ";
    log->text += text;
}

StartLog& TheStartLog() {
    static StartLog log;
    return log;
}

} // namespace

// One request: its raw target, copied before the library splits and unescapes it in place, and
// its answer once made. The answer may arrive on another thread while the connection is parked,
// so the fields it touches are guarded.
struct MarketServer::Request {
    std::string target;
    std::string body;      // an administrative request's body, read before it is answered
    bool reading = false;  // the body is still arriving
    bool tooLarge = false; // the body passed BodyLimit: the rest is dropped unread
    std::mutex mutex;
    Answer answer;
    bool started = false;
    bool answered = false;
    bool parked = false;
    bool queued = false;
    Clock::time_point due; // not before this: the answer delay
};

namespace {

// The one place that decides who may use the administrative paths (status, reload,
// clear-cache and any other under /corvendi/): only the owner, over a Unix socket. A TCP port
// on the loopback address is open to every local user, who must neither read this user's
// sources and spending nor change them; there these paths answer as unknown pages do. The
// owner check repeats the one made when the connection opened (see ConnectionChange), so that
// this rule stands on its own.
bool AdministrativeAllowed(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr && IsUnixSocket(info->connect_fd) && PeerIsSameUser(info->connect_fd);
}

} // namespace

// The library's callbacks; Cls is the server.
struct MarketServer::Hooks {
    static void* BeginRequest(void*, const char* uri, MHD_Connection*) {
        auto* request = new Request;
        request->target = uri;
        return request;
    }

    static void EndRequest(void*, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
        delete static_cast<Request*>(*slot);
        *slot = nullptr;
    }

    static void ConnectionChange(void* cls, MHD_Connection* connection, void**,
                                 MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<MarketServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            ++server->openConnections_;
            if (const MHD_ConnectionInfo* info =
                    MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
                server->heads_->opened(connection, info->connect_fd);
                // Another user's process (root may pass the file's mode) reads nothing of this
                // user's lists and spends none of their credits: its connection ends unread.
                if (server->unixSocket_ && !PeerIsSameUser(info->connect_fd))
                    ::shutdown(info->connect_fd, SHUT_RDWR);
            }
        } else {
            // Told before the library closes the socket.
            server->heads_->settled(connection);
            server->lastClosed_ = Clock::now().time_since_epoch().count();
            --server->openConnections_;
        }
    }

    // Only the owner's administrative requests that change something have a body worth
    // reading; every other body is dropped unread. True while it is still arriving.
    static bool ReadBody(MHD_Connection* connection, const char* method, Request& request,
                         const char* uploadData, std::size_t& uploadSize) {
        if (!request.reading) {
            const std::string_view verb(method);
            request.reading = (verb == "PUT" || verb == "POST") &&
                              IsAdministrativeTarget(request.target) &&
                              AdministrativeAllowed(connection);
            return request.reading; // the first call comes before any of the body
        }
        if (uploadSize == 0) {
            request.reading = false; // the whole body is in
            return false;
        }
        if (request.body.size() + uploadSize > BodyLimit(request.target))
            request.tooLarge = true;
        else
            request.body.append(uploadData, uploadSize);
        uploadSize = 0;
        return true;
    }

    static MHD_Result Handle(void* cls, MHD_Connection* connection, const char* /*url*/,
                             const char* method, const char* /*version*/, const char* uploadData,
                             std::size_t* uploadSize, void** slot) {
        auto* server = static_cast<MarketServer*>(cls);
        auto* request = static_cast<Request*>(*slot);
        if (request == nullptr) // the target callback always runs first; never trust that blindly
            return MHD_NO;
        if (!request->started && ReadBody(connection, method, *request, uploadData, *uploadSize))
            return MHD_YES;
        *uploadSize = 0; // any other body is never read
        if (request->queued)
            return MHD_YES;
        if (!request->started) {
            request->started = true;
            server->heads_->settled(connection);
            request->due = Clock::now() + server->options_.delay;
            if (IsAdministrativeTarget(request->target) && !AdministrativeAllowed(connection)) {
                request->answer = HiddenAdministrativeAnswer(method, request->target);
                request->answered = true;
            } else if (request->tooLarge) {
                request->answer =
                    JsonAnswer(413, "{\"ok\":false,\"error\":\"the request body is over " +
                                        BodyLimitText(BodyLimit(request->target)) + "\"}\n");
                request->answered = true;
            } else {
                server->answerer_.answer(method, request->target, std::move(request->body),
                                         [server, connection, request](Answer answer) {
                                             std::lock_guard lock(request->mutex);
                                             request->answer = std::move(answer);
                                             request->answered = true;
                                             if (request->parked)
                                                 server->timer_->wakeAt(connection, request->due);
                                         });
            }
            std::lock_guard lock(request->mutex);
            // Parked, not slept on: the thread goes on serving others meanwhile. A parked
            // request is woken by its answer, or by the timer once the answer delay is over.
            if (!request->answered) {
                request->parked = true;
                MHD_suspend_connection(connection);
                return MHD_YES;
            }
            if (Clock::now() < request->due) {
                request->parked = true;
                MHD_suspend_connection(connection);
                server->timer_->wakeAt(connection, request->due);
                return MHD_YES;
            }
        }
        std::lock_guard lock(request->mutex);
        if (!request->answered)
            return MHD_YES;
        return Queue(connection, *request);
    }

    static MHD_Result Queue(MHD_Connection* connection, Request& request) {
        const Answer& answer = request.answer;
        MHD_Response* response = MHD_create_response_from_buffer(
            answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr)
            return MHD_NO;
        for (const auto& [name, value] : answer.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued =
            MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
        MHD_destroy_response(response);
        request.queued = queued == MHD_YES;
        return queued;
    }
};

MarketServer::MarketServer(const Market& market, ServerOptions options)
    : ownAnswerer_(std::make_unique<MarketAnswerer>(market)), answerer_(*ownAnswerer_),
      options_(std::move(options)) {}

MarketServer::MarketServer(RequestAnswerer& answerer, ServerOptions options)
    : answerer_(answerer), options_(std::move(options)) {}

MarketServer::~MarketServer() {
    stop();
}

bool MarketServer::start(std::string& error) {
    sockaddr_in addr{};
    if (options_.inheritedSocket < 0) {
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(options_.port));
        const std::string host = options_.address == "localhost" ? "127.0.0.1" : options_.address;
        if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
            error = "not an IPv4 address: " + options_.address;
            return false;
        }
    } else {
        // The library expects a socket that never blocks in accept, shared by its threads.
        const int flags = ::fcntl(options_.inheritedSocket, F_GETFL);
        ::fcntl(options_.inheritedSocket, F_SETFL, flags | O_NONBLOCK);
    }

    // Known before the library's threads start, which read it.
    unixSocket_ = options_.inheritedSocket >= 0 && IsUnixSocket(options_.inheritedSocket);
    timer_ = std::make_unique<ResumeTimer>(
        [](void* connection) { MHD_resume_connection(static_cast<MHD_Connection*>(connection)); });
    heads_ = std::make_unique<HeadDeadlines>(options_.headTimeout);
    lastClosed_ = Clock::now().time_since_epoch().count();

    StartLog& log = TheStartLog();
    {
        std::lock_guard lock(log.mutex);
        log.text.clear();
        log.collecting = true;
    }
    const unsigned threads = ThreadCount(options_.threads);
    MHD_OptionItem place{MHD_OPTION_END, 0, nullptr};
    if (options_.inheritedSocket >= 0)
        place = {MHD_OPTION_LISTEN_SOCKET, options_.inheritedSocket, nullptr};
    else
        place = {MHD_OPTION_SOCK_ADDR, 0, &addr};
    const MHD_OptionItem where[] = {place, {MHD_OPTION_END, 0, nullptr}};
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
            MHD_USE_ERROR_LOG,
        static_cast<uint16_t>(options_.port), nullptr, nullptr, &Hooks::Handle, this,
        MHD_OPTION_EXTERNAL_LOGGER, &Log, &log, MHD_OPTION_ARRAY, where,
        MHD_OPTION_THREAD_POOL_SIZE, threads > 1 ? threads : 0u, MHD_OPTION_CONNECTION_LIMIT,
        ConnectionLimit(options_.maxConnections), MHD_OPTION_CONNECTION_TIMEOUT,
        options_.connectionTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &Hooks::BeginRequest, this, MHD_OPTION_NOTIFY_COMPLETED,
        &Hooks::EndRequest, this, MHD_OPTION_NOTIFY_CONNECTION, &Hooks::ConnectionChange, this,
        MHD_OPTION_END);
    {
        std::lock_guard lock(log.mutex);
        log.collecting = false;
        if (daemon_ == nullptr) {
            error = options_.inheritedSocket >= 0 ? "cannot serve the inherited socket"
                                                  : "cannot listen on " + options_.address + ":" +
                                                        std::to_string(options_.port);
            if (!log.text.empty())
                error += ": " + log.text;
        }
    }
    if (daemon_ == nullptr) {
        timer_.reset();
        heads_.reset();
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_LISTEN_FD);
    listenFd_ = info != nullptr ? info->listen_fd : options_.inheritedSocket;
    port_ = LocalPort(listenFd_);
    boundAddress_ = LocalAddressText(listenFd_);
    return true;
}

std::chrono::steady_clock::duration MarketServer::idleTime() const {
    if (openConnections_ > 0)
        return Clock::duration::zero();
    return Clock::now() - Clock::time_point(Clock::duration(lastClosed_.load()));
}

void MarketServer::stopWhenQuiet(std::chrono::milliseconds grace) {
    if (daemon_ == nullptr)
        return;
    // From here the library accepts nothing more and leaves the listening socket to us.
    const MHD_socket fd = MHD_quiesce_daemon(daemon_);
    const auto deadline = Clock::now() + grace;
    while (openConnections_ > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop();
    if (fd != MHD_INVALID_SOCKET)
        ::close(fd);
}

void MarketServer::stop() {
    if (daemon_ == nullptr)
        return;
    // The library may not stop while a request is parked: wake them all, and every later one
    // at once; answers still owed are given up (a search page without a count).
    timer_->wakeAll();
    answerer_.abandonPending();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    timer_.reset();
    heads_.reset();
}

} // namespace market
