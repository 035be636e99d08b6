// One long-running perl child that compiles and matches cases fed to it on
// a socket, so that thousands of cases cost seconds. Perl sees bytes: no
// utf8 pragma, no locale, and every length-prefixed field may hold any byte.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vestra::test_support {

// What one engine made of one case.
struct CASE_OUTCOME {
    // ENGINE_FAULT is vestra's alone: a result or refusal that only a fault
    // of the engine gives.
    enum class KIND { COMPILE_ERROR, NO_MATCH, MATCH, MATCH_ERROR, NOT_COMPARABLE, ENGINE_FAULT };
    KIND kind = KIND::NOT_COMPARABLE;
    // Of a match: the start and end of the whole match and of every group,
    // -1 for a group that is unset.
    std::vector<int32_t> offsets;
    // Of a match error, an engine fault or a case that cannot be compared:
    // why.
    std::string reason;

    bool operator==(const CASE_OUTCOME& other) const {
        return kind == other.kind && offsets == other.offsets;
    }
};

class PERL_ORACLE {
public:
    PERL_ORACLE() {
        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
        child_ = fork();
        if (child_ == 0) run_perl(sockets[1]);
        close(sockets[1]);
        socket_ = sockets[0];
        if (child_ < 0 || read_line() != "ready") stop();
    }
    PERL_ORACLE(const PERL_ORACLE&) = delete;
    PERL_ORACLE& operator=(const PERL_ORACLE&) = delete;
    ~PERL_ORACLE() { stop(); }

    // False where perl could not be started.
    bool running() const { return socket_ >= 0; }

    CASE_OUTCOME outcome(const std::string& pattern, const std::string& subject) {
        std::string request = field(pattern) + field(subject);
        if (!send_all(request)) return not_comparable("perl went away");
        return parsed(read_line());
    }

private:
    // Prints "E" for a pattern it refuses, "N" for no match, "D" when the
    // match dies, "T" when it runs past 5 seconds (perl has no match limit),
    // else "M" and the offsets of the match and of every group (read within
    // the eval: they belong to its block).
    static constexpr const char* SCRIPT = R"PERL(
no warnings;
# Its alternation tries skip the alternatives a "(*THEN)" must reach.
${^RE_TRIE_MAXBUF} = -1;
binmode STDIN; binmode STDOUT; $| = 1;
sub field { my $n = <STDIN>; return undef unless defined $n; my $s = ''; read(STDIN, $s, $n); $s }
print "ready\n";
while (defined(my $p = field())) {
    my $s = field();
    my $re = eval { qr/$p/ };
    if (!defined $re) { print "E\n"; next }
    local $SIG{ALRM} = sub { die "slow\n" };
    alarm 5;
    my $answer = eval {
        $s =~ $re ? "M " . join(" ", map { defined $-[$_] ? ($-[$_], $+[$_]) : (-1, -1) } 0 .. $#+) : "N"
    };
    alarm 0;
    print defined $answer ? "$answer\n" : $@ eq "slow\n" ? "T\n" : "D\n";
}
)PERL";

    [[noreturn]] static void run_perl(int socket) {
        dup2(socket, STDIN_FILENO);
        dup2(socket, STDOUT_FILENO);
        close(socket);
        execlp("perl", "perl", "-e", SCRIPT, static_cast<char*>(nullptr));
        _exit(127);
    }

    static std::string field(const std::string& text) {
        return std::to_string(text.size()) + "\n" + text;
    }

    static CASE_OUTCOME not_comparable(const std::string& reason) {
        return {CASE_OUTCOME::KIND::NOT_COMPARABLE, {}, reason};
    }

    static CASE_OUTCOME parsed(const std::string& line) {
        if (line == "E") return {CASE_OUTCOME::KIND::COMPILE_ERROR, {}, ""};
        if (line == "N") return {CASE_OUTCOME::KIND::NO_MATCH, {}, ""};
        if (line == "D") return not_comparable("perl died matching");
        if (line == "T") return not_comparable("perl ran past 5 seconds");
        if (line.empty() || line[0] != 'M') return not_comparable("perl answered '" + line + "'");
        CASE_OUTCOME match{CASE_OUTCOME::KIND::MATCH, {}, ""};
        std::istringstream numbers(line.substr(1));
        for (int32_t offset; numbers >> offset;) match.offsets.push_back(offset);
        return match;
    }

    bool send_all(const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t written = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written <= 0) return false;
            sent += static_cast<size_t>(written);
        }
        return true;
    }

    // One answer line without its newline; empty once perl is gone.
    std::string read_line() {
        for (size_t end; (end = received_.find('\n')) == std::string::npos;) {
            char block[4096];
            ssize_t count = recv(socket_, block, sizeof block, 0);
            if (count <= 0) return "";
            received_.append(block, static_cast<size_t>(count));
        }
        size_t end = received_.find('\n');
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        return line;
    }

    void stop() {
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
        if (child_ > 0) waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    pid_t child_ = -1;
    int socket_ = -1;
    std::string received_;
};

}  // namespace vestra::test_support
