// SPDX-License-Identifier: MIT
// Helpers of the end-to-end tests: the shipped plug-ins in a temporary plug-in
// folder, audio files made by sox, child processes (the command-line host, an
// HTTP and an FTP server on 127.0.0.1).
#ifndef QUELMAR_TESTS_E2E_E2ESUPPORT_H
#define QUELMAR_TESTS_E2E_E2ESUPPORT_H

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace quelmar::e2e {

// The build tree's folder of shipped plug-ins and of the example plug-in.
std::string ShippedPluginDir();
std::string ExamplePluginDir();
// The file of the library that a plug-in ("zqffmpeg") opens on first use
// ("libquelmar-ffmpeg.so"), when it has one.
std::string OnDemandLibraryOf(const std::string& plugin);
// The file of the FFmpeg decoder's PCM library ("libquelmar-ffmpeg-pcm.so"),
// which the build makes with its own audio-only FFmpeg.
std::string FfmpegPcmLibrary();
// Copies the named shipped plug-ins (base names such as "zqsndfile") into folder,
// each with the libraries it opens on first use, and the library they share.
void CopyShippedPlugins(const test::TempFolder& folder, const std::vector<std::string>& names);

// Runs sox with the arguments; true when it succeeded.
bool Sox(const std::vector<std::string>& args);

struct CommandResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};
// This process's environment with the entries ("NAME=value") added, each in
// place of one of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& changes);

// Runs a program with arguments and extra environment entries ("NAME=value"),
// capturing its output. `input` is fed to standard input.
CommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  const std::string& input = std::string());

// A child process serving `folder` on 127.0.0.1: python's http.server or
// pyftpdlib (anonymous, read only). Stopped when the object goes.
class Server {
public:
    // kRedirectLoop answers every path /N with a redirect to /N+1; kHttps serves
    // the folder over TLS with a self-signed certificate made for the occasion;
    // kStall answers every path with the first 64 KiB of a 100 MiB body and then
    // sends nothing more.
    enum Kind { kHttp, kFtp, kRedirectLoop, kHttps, kStall };
    Server(Kind kind, const std::string& folder);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Running() const { return port_ != 0; }
    // "http://127.0.0.1:PORT/" or "ftp://127.0.0.1:PORT/".
    std::string Url() const;

private:
    int pid_ = -1;
    int port_ = 0;
    Kind kind_;
    test::TempFolder keys_;
};

// A TCP port on 127.0.0.1 that nothing listens on (for unreachable URLs).
int UnusedPort();

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The names of the files in a folder.
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace quelmar::e2e

#endif
