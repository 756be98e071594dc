// Runs tools/fake-lesson-site for a test: starts it on 127.0.0.1 at a free
// port, scripts its answers, reads the requests it logged, and stops it by
// its process id.
//
//     vltest::FakeLessonSite site;
//     ASSERT_TRUE(site.start({.folder = scratch, .media = scratch + "/media"}, &error)) << error;
//     site.script(R"({"/media/a.xml": {"status": 500}})");
//     ... requests to site.root() + "media/a.xml" ...
//     auto requests = site.requests();
//
// The site stops with the object, and by itself when the test process ends.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vltest {

// One request as the fake site logged it.
struct FakeRequest {
    std::string method;
    std::string path;
    std::string rawQuery;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> form;
};

namespace fakesite_detail {

// Just enough JSON for the site's log lines: objects of strings, numbers and
// flat objects of strings.
class LogLineReader {
public:
    explicit LogLineReader(const std::string& text) : m_text(text) {}

    bool read(FakeRequest& request)
    {
        skipBlanks();
        if (!take('{'))
            return false;
        skipBlanks();
        if (take('}'))
            return true;
        for (;;) {
            std::string key;
            skipBlanks();
            if (!readString(key))
                return false;
            skipBlanks();
            if (!take(':'))
                return false;
            skipBlanks();
            if (peek() == '{') {
                std::map<std::string, std::string> members;
                if (!readFlatObject(members))
                    return false;
                if (key == "query")
                    request.query = members;
                else if (key == "headers")
                    request.headers = members;
                else if (key == "form")
                    request.form = members;
            } else if (peek() == '"') {
                std::string value;
                if (!readString(value))
                    return false;
                if (key == "method")
                    request.method = value;
                else if (key == "path")
                    request.path = value;
                else if (key == "raw_query")
                    request.rawQuery = value;
            } else {
                while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != '}')
                    ++m_pos;
            }
            skipBlanks();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    bool readString(std::string& out)
    {
        if (!take('"'))
            return false;
        out.clear();
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            char escape = m_text[m_pos++];
            switch (escape) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return false;
                unsigned code = static_cast<unsigned>(std::stoul(m_text.substr(m_pos, 4), nullptr, 16));
                m_pos += 4;
                // A surrogate pair gives one character above U+FFFF.
                if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                    unsigned low = static_cast<unsigned>(std::stoul(m_text.substr(m_pos + 2, 4), nullptr, 16));
                    m_pos += 6;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    appendUtf8(out, code);
                }
                break;
            }
            default: out.push_back(escape); break;
            }
        }
        return false;
    }

    bool readFlatObject(std::map<std::string, std::string>& members)
    {
        if (!take('{'))
            return false;
        skipBlanks();
        if (take('}'))
            return true;
        for (;;) {
            std::string key, value;
            skipBlanks();
            if (!readString(key))
                return false;
            skipBlanks();
            if (!take(':'))
                return false;
            skipBlanks();
            if (!readString(value))
                return false;
            members[key] = value;
            skipBlanks();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

inline std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace fakesite_detail

class FakeLessonSite {
public:
    struct Options {
        // Scratch folder for the site's port file, log and script (made when missing).
        std::string folder = {};
        // Folder of the files served under media/ and by the download pages.
        std::string media = {};
        // Certificate and key (PEM): the site speaks https.
        std::string tlsCert = {};
        std::string tlsKey = {};
        // "USER:HASH" that download.aspx requires.
        std::string account = {};
        // The port to listen on (0: a free one); a site stopped and started
        // again on its port is the same site back after a failure.
        int port = 0;
    };

    FakeLessonSite() = default;
    ~FakeLessonSite() { stop(); }
    FakeLessonSite(const FakeLessonSite&) = delete;
    FakeLessonSite& operator=(const FakeLessonSite&) = delete;

    // The server program in the source tree.
    static std::string program() { return std::string(VL_SOURCE_DIR) + "/tools/fake-lesson-site/fake_lesson_site.py"; }

    // Debian's python3 when present, else the first on the PATH.
    static std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

    // Starts the site and waits (10 s at most) until it listens.
    bool start(const Options& options, std::string* error)
    {
        stop();
        m_options = options;
        mkdir(options.folder.c_str(), 0700);
        m_portFile = options.folder + "/fake-site.port";
        m_log = options.folder + "/fake-site.log";
        m_script = options.folder + "/fake-site.json";
        std::remove(m_portFile.c_str());
        std::remove(m_log.c_str());
        script("{}");

        std::vector<std::string> args = {python(), program(), "--port-file", m_portFile, "--log", m_log,
                                         "--script", m_script, "--lifetime", "600"};
        if (!options.media.empty())
            args.insert(args.end(), {"--media", options.media});
        if (!options.tlsCert.empty())
            args.insert(args.end(), {"--tls-cert", options.tlsCert, "--tls-key", options.tlsKey});
        if (!options.account.empty())
            args.insert(args.end(), {"--account", options.account});
        if (options.port > 0)
            args.insert(args.end(), {"--port", std::to_string(options.port)});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        pid_t child = -1;
        if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            if (error)
                *error = "cannot start " + python();
            return false;
        }
        m_pid = child;
        for (int i = 0; i < 200; ++i) {
            std::string text = fakesite_detail::readWhole(m_portFile);
            if (!text.empty()) {
                m_port = std::atoi(text.c_str());
                if (m_port > 0)
                    return true;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                if (error)
                    *error = "the fake lesson site ended at start-up (" + python() + " " + program() + ")";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (error)
            *error = "the fake lesson site did not listen within 10 s";
        stop();
        return false;
    }

    // Starts the site with its files in FOLDER and makes it the lesson site
    // the application asks (VLONE_LESSON_SITE_ROOT).
    bool startAsLessonSite(const std::string& folder, std::string* error)
    {
        if (!start({.folder = folder}, error))
            return false;
        setenv("VLONE_LESSON_SITE_ROOT", root().c_str(), 1);
        return true;
    }

    // Stops the site by its process id and waits for it.
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
        m_port = 0;
    }

    // Makes a self-signed certificate for 127.0.0.1 and its key in the folder
    // with the openssl command; false (with the reason) when that fails.
    static bool makeSelfSignedCertificate(const std::string& folder, std::string& cert, std::string& key,
                                          std::string* error)
    {
        cert = folder + "/self-signed.pem";
        key = folder + "/self-signed.key";
        const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                    "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                    key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || access(cert.c_str(), R_OK) != 0) {
            if (error)
                *error = "the openssl command could not make a certificate (Debian package openssl)";
            return false;
        }
        return true;
    }

    int port() const { return m_port; }
    const Options& options() const { return m_options; }
    // "http://127.0.0.1:PORT/" (https with a certificate).
    std::string root() const
    {
        return std::string(m_options.tlsCert.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_port) +
               "/";
    }

    // Replaces the scripted answers (JSON object keyed by path); the site
    // reads them for every request.
    void script(const std::string& json)
    {
        std::string aside = m_script + ".tmp";
        {
            std::ofstream out(aside, std::ios::binary | std::ios::trunc);
            out << json;
        }
        std::rename(aside.c_str(), m_script.c_str());
    }

    // The requests logged so far, in order.
    std::vector<FakeRequest> requests() const
    {
        std::vector<FakeRequest> list;
        std::istringstream lines(fakesite_detail::readWhole(m_log));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty())
                continue;
            FakeRequest request;
            fakesite_detail::LogLineReader reader(line);
            if (reader.read(request))
                list.push_back(request);
        }
        return list;
    }

    // The raw log text.
    std::string logText() const { return fakesite_detail::readWhole(m_log); }

    // Waits (bounded) until at least `count` requests were logged.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (requests().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return requests().size() >= count;
    }

private:
    Options m_options;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_portFile;
    std::string m_log;
    std::string m_script;
};

} // namespace vltest
