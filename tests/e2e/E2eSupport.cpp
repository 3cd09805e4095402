// SPDX-License-Identifier: MIT
#include "e2e/E2eSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Prepares plug-in folders and runs child processes for the tests. Run and Server both start a
// child from argument strings whose buffers must stay alive and unchanged until the spawn call
// returns. Run waits for its child and collects the output through files in a scratch folder,
// while Server leaves its child running until the destructor stops it. Server takes its port from
// UnusedPort, hands it to the child and polls with Accepts until something answers.
extern char** environ;

namespace quelmar::e2e {

namespace fs = std::filesystem;

std::string ShippedPluginDir() { return QUELMAR_E2E_PLUGIN_DIR; }
std::string ExamplePluginDir() { return QUELMAR_E2E_EXAMPLE_DIR; }

std::string OnDemandLibraryOf(const std::string& plugin) {
    // Drops the first two characters: "zqffmpeg" becomes "ffmpeg", then "libquelmar-ffmpeg" plus
    // the suffix. A name shorter than two characters throws.
    return "libquelmar-" + plugin.substr(2) + test::ModuleSuffix();
}

std::string FfmpegPcmLibrary() { return "libquelmar-ffmpeg-pcm" + test::ModuleSuffix(); }

void CopyShippedPlugins(const test::TempFolder& folder, const std::vector<std::string>& names) {
    const fs::path shipped = ShippedPluginDir();
    // For libraries that a build may not have: a file that does not exist is passed over silently.
    auto copy = [&](const std::string& file) {
        if (fs::exists(shipped / file))
            fs::copy_file(shipped / file, folder.Path() / file, fs::copy_options::overwrite_existing);
    };
    // The library that the decoders and encoders share (their tags), where the
    // build has it as a file of its own.
    copy("libquelmar-tags" + test::ModuleSuffix());
    for (const std::string& name : names) {
        const std::string file = name + test::ModuleSuffix();
        // The plug-in itself is required, so this copies without the check and throws when the
        // file is missing.
        fs::copy_file(shipped / file, folder.Path() / file, fs::copy_options::overwrite_existing);
        copy(OnDemandLibraryOf(name));
        if (name == "zqffmpeg") copy(FfmpegPcmLibrary());
    }
}

bool Sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv).status == 0;
}

std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    // An entry is dropped when it matches a change up to and including the '='. So "TMPDIR=/x"
    // replaces "TMPDIR=/tmp" but leaves "TMPDIR2=/y" alone. Every change must therefore contain a
    // '='.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), changes.begin(), changes.end());
    return environment;
}

CommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& input) {
    CommandResult result;
    // The folder must outlive the child and the reads at the end. Because output goes to files and
    // not pipes, a child that prints a lot cannot block while this process waits for it.
    test::TempFolder scratch;
    const std::string outPath = (scratch.Path() / "out").string();
    const std::string errPath = (scratch.Path() / "err").string();
    const std::string inPath = scratch.WriteFile("in", input);

    std::vector<std::string> environment = Environment(env);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The spawn call wants writable char pointers, hence a copy of the arguments. The pointers
    // lead into these strings, so neither vector may change once they are taken.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // A program name without a slash, such as "sox", is looked up on PATH. The result is an error
    // number, not -1 with errno; on failure the status stays -1.
    const int spawned = posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status and counts as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

int UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back. If either call
    // fails, the result is 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

namespace {

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Failure is not thrown: port_ stays 0 and Running() is false, so callers need to check that
// before they use Url().
Server::Server(Kind kind, const std::string& folder) : kind_(kind) {
    const int port = UnusedPort();
    // In the redirect script "/" counts as 0 and leads to /1, and "/7" leads to /8. The stalling
    // server is threaded, so a request that sleeps does not hold up the next one.
    std::vector<std::string> args;
    // Debian's python carries pyftpdlib; python3 on PATH may be another install.
    if (kind == kHttp)
        args = {"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder,
                std::to_string(port)};
    else if (kind == kRedirectLoop)
        args = {"/usr/bin/python3", "-c",
                "import http.server, sys\n"
                "class H(http.server.BaseHTTPRequestHandler):\n"
                "    def do_GET(self):\n"
                "        n = int(self.path.strip('/') or 0)\n"
                "        self.send_response(302)\n"
                "        self.send_header('Location', '/%d' % (n + 1))\n"
                "        self.end_headers()\n"
                "    def log_message(self, *args):\n"
                "        pass\n"
                "http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), H).serve_forever()\n",
                std::to_string(port)};
    else if (kind == kStall)
        args = {"/usr/bin/python3", "-c",
                "import http.server, sys, time\n"
                "class H(http.server.BaseHTTPRequestHandler):\n"
                "    def do_GET(self):\n"
                "        self.send_response(200)\n"
                "        self.send_header('Content-Length', str(100 << 20))\n"
                "        self.end_headers()\n"
                "        self.wfile.write(b'\\0' * 65536)\n"
                "        self.wfile.flush()\n"
                "        time.sleep(3600)\n"
                "    def log_message(self, *args):\n"
                "        pass\n"
                "http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), H).serve_forever()\n",
                std::to_string(port)};
    else if (kind == kHttps) {
        // The key and certificate live in a member folder, which lasts as long as the server does.
        const std::string key = (keys_.Path() / "key.pem").string(), cert = (keys_.Path() / "cert.pem").string();
        // -nodes leaves the key without a passphrase, which the server could not be asked for.
        if (Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                 "-keyout", key, "-out", cert})
                .status != 0)
            return;
        // What follows the script arrives as sys.argv[1] onwards: port, folder, certificate, key.
        args = {"/usr/bin/python3", "-c",
                "import functools, http.server, ssl, sys\n"
                "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[2])\n"
                "server = http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), handler)\n"
                "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                "context.load_cert_chain(sys.argv[3], sys.argv[4])\n"
                "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
                "server.serve_forever()\n",
                std::to_string(port), folder, cert, key};
    } else
        args = {"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-d", folder};
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    // Stored before the polling, so that the destructor also stops a child that never accepts a
    // connection.
    pid_ = pid;
    // Waits up to about ten seconds, 200 tries 50 ms apart, since the interpreter needs time
    // before it listens. port_ is set only once a connection succeeds.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port)) {
            port_ = port;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Server::~Server() {
    // The check matters: kill with a pid of -1 would signal every process this user may signal.
    // Waiting reaps the child, and it has ended before keys_ is removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string Server::Url() const {
    // The redirecting and stalling servers speak plain HTTP, so they fall through to "http".
    return std::string(kind_ == kFtp ? "ftp" : kind_ == kHttps ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list, the same as an
    // empty folder. Subfolders are listed too, and the order is unspecified.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace quelmar::e2e
