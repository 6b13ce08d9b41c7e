// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace nevo::test {

namespace {

// The role that initdb creates, that the trust line of pg_hba.conf names, and that Uri and Sql
// connect as.
constexpr const char* kSuperuser = "nevo_test";
// The most tries at a port that another process took between our look and the server's bind.
constexpr int kPortTries = 5;

// The user the server runs as: nobody when this process is root, else this process's own.
struct ServerUser {
  // When false, the child keeps this process's user and groups.
  bool change = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Only root switches user. The group is nogroup when it exists, else nobody's primary group.
ServerUser UserForServer() {
  ServerUser user;
  if (::geteuid() != 0) return user;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("running as root, and there is no user nobody for the server");
  user.change = true;
  user.uid = nobody->pw_uid;
  const group* nogroup = ::getgrnam("nogroup");
  user.gid = nogroup != nullptr ? nogroup->gr_gid : nobody->pw_gid;
  return user;
}

// A port of 127.0.0.1 that nothing listens on just now.
int FreePort() {
  // sin_port stays zero, so bind lets the kernel choose a port. The socket is closed before
  // returning, so another process may take the port before the server binds it, which is why the
  // constructor retries.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Starts program with arguments as the server's user, in folder, its output
// added to log. With parent_bound the child is ended with SIGQUIT (the
// server's immediate shutdown) when this process dies.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& folder, const std::string& log,
            bool parent_bound) {
  // Looked up before fork because it may throw and calls getpwnam, neither of which belongs in the
  // child.
  const ServerUser user = UserForServer();
  // Everything the child needs is made before fork: it only calls what is safe there.
  std::vector<char*> argv;
  // The pointers refer to the strings of arguments, which the child's copy of memory still holds
  // when execv runs.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  // With O_CLOEXEC the original descriptors close at exec, while the dup2 copies on 0, 1 and 2
  // stay open. Exit code 126 marks a setup failure and 127 a failed execv.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
  // Groups and gid are dropped before setuid, because once the uid is nobody the process may no
  // longer change them.
  if (user.change && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
    ::_exit(126);
  }
  // After the change of user, which clears it.
  if (parent_bound && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent)) ::_exit(126);
  // The child must be in the folder before execv so that it runs there.
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Gives path and everything in it to the server's user.
void HandOver(const std::filesystem::path& path) {
  // Does nothing unless this process is root. lchown changes symbolic links themselves, not what
  // they point to.
  const ServerUser user = UserForServer();
  if (!user.change) return;
  const auto give = [&](const std::filesystem::path& each) {
    if (::lchown(each.c_str(), user.uid, user.gid) != 0) {
      throw std::runtime_error("cannot hand " + each.string() + " to the server's user");
    }
  };
  give(path);
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) give(entry.path());
  }
}

}  // namespace

// Picks the subfolder with the highest leading number whose bin holds both executables; for
// example, 13 and 16 give 16's bin. It returns an empty string when there is none. With
// error_code, an unreadable /usr/lib/postgresql gives no entries instead of throwing.
std::string PostgresServer::ProgramFolder() {
  std::string best;
  int best_version = -1;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long version = std::strtol(name.c_str(), &end, 10);
    const std::filesystem::path bin = entry.path() / "bin";
    if (end == name.c_str() || ::access((bin / "initdb").c_str(), X_OK) != 0 ||
        ::access((bin / "postgres").c_str(), X_OK) != 0) {
      continue;
    }
    if (version > best_version) {
      best_version = static_cast<int>(version);
      best = bin.string();
    }
  }
  return best;
}

// Empty when a server can be started here, else the reason it cannot be.
std::string PostgresServer::Missing() {
  if (ProgramFolder().empty()) {
    return "no PostgreSQL server here (initdb and postgres in /usr/lib/postgresql/*/bin, "
           "from Debian's postgresql package)";
  }
  try {
    UserForServer();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

// The order matters: the folder is handed over, initdb runs and is waited for, pg_hba.conf is
// replaced, and only then is a port picked and the server launched.
PostgresServer::PostgresServer(bool durable) : m_programs(ProgramFolder()), m_durable(durable) {
  if (m_programs.empty()) throw std::runtime_error(Missing());
  HandOver(m_dir.path());
  const std::string data = m_dir / "data";
  const pid_t initdb = Spawn({m_programs + "/initdb", "--pgdata=" + data, "--username=" + std::string(kSuperuser),
                              "--auth=trust", "--encoding=UTF8", "--no-locale", "--no-sync"},
                             m_dir.path().string(), m_dir / "initdb.log", false);
  int status = 0;
  // Retries when a signal interrupts the wait, so status is always that of the finished initdb.
  while (::waitpid(initdb, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("initdb failed: " + ReadFile(m_dir / "initdb.log"));
  }
  // The superuser is trusted; every other role gives its password over TCP.
  WriteFile(data + "/pg_hba.conf", "local all all trust\n"
                                   "host all " + std::string(kSuperuser) + " 127.0.0.1/32 trust\n"
                                   "host all all 127.0.0.1/32 scram-sha-256\n");
  // The file was just written by this process, so a root run must give it to nobody for the server
  // to read it.
  HandOver(data + "/pg_hba.conf");
  for (int tries = 0; tries < kPortTries; ++tries) {
    m_port = FreePort();
    if (Launch()) return;
    // Only a lost port race is worth another port. Any other failure ends the loop at once.
    if (LogTail().find("could not bind") == std::string::npos &&
        LogTail().find("could not create any TCP/IP sockets") == std::string::npos) {
      break;
    }
  }
  throw std::runtime_error("the server did not start: " + LogTail());
}

PostgresServer::~PostgresServer() {
  // Waits for the server to be reaped, so it has exited before its files are removed.
  if (m_pid > 0) {
    // The immediate shutdown: the folder goes next.
    ::kill(m_pid, SIGQUIT);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Polls every 20 ms for up to 60 s. If the child exits early, m_pid is cleared and false is
// returned, so the caller can read the log. On timeout the server is killed and reaped.
bool PostgresServer::Launch() {
  m_pid = Spawn({m_programs + "/postgres", "-D", m_dir / "data", "-p", std::to_string(m_port), "-c",
                 "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + m_dir.path().string(), "-c",
                 std::string("fsync=") + (m_durable ? "on" : "off"), "-c", "logging_collector=off", "-c",
                 "max_connections=40"},
                m_dir.path().string(), m_dir / "server.log", true);
  const std::string ping = "host=127.0.0.1 port=" + std::to_string(m_port) + " dbname=postgres user=" + kSuperuser +
                           " connect_timeout=2";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    // WNOHANG returns at once, and it reports m_pid only once the child has exited.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    if (PQping(ping.c_str()) == PQPING_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(m_pid, SIGQUIT);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
  return false;
}

// At most the last 2000 characters, enough to show the bind error that the constructor searches
// for.
std::string PostgresServer::LogTail() const {
  std::string log;
  try {
    log = ReadFile(m_dir / "server.log");
  } catch (const std::runtime_error&) {
    return "no server log";
  }
  return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
}

// No password: the superuser is trusted from 127.0.0.1.
std::string PostgresServer::Uri(const std::string& database) const {
  return "postgresql://" + std::string(kSuperuser) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

// Any other role is checked with scram-sha-256 over TCP.
std::string PostgresServer::Uri(const std::string& database, const std::string& role,
                                const std::string& password) const {
  return "postgresql://" + role + ":" + password + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string PostgresServer::NewDatabase() {
  // Names count up per server (archive_1, archive_2, …), so tests on one server never clash.
  const std::string name = "archive_" + std::to_string(++m_databases);
  Sql("postgres", "CREATE DATABASE " + name);
  return name;
}

// Opens a fresh connection for each call, and the unique_ptrs close it and free the result on
// every path. Notices are discarded. The result is the first column of each row, each line ended
// by a newline; for example, rows a and b give "a\nb\n", and a command with no rows gives "".
std::string PostgresServer::Sql(const std::string& database, const std::string& sql) const {
  const std::unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(Uri(database).c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect: " + std::string(PQerrorMessage(connection.get())));
  }
  PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
  const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection.get(), sql.c_str()), PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQerrorMessage(connection.get()));
  }
  std::string rows;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    rows += std::string(PQgetvalue(result.get(), row, 0)) + "\n";
  }
  return rows;
}

void PostgresServer::Stop() {
  // SIGINT is PostgreSQL's fast shutdown. The data folder is kept, so Start can bring the same
  // database back.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGINT);
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

void PostgresServer::Start() {
  // Reuses m_port without trying others, so the port must still be free.
  if (m_pid > 0) return;
  if (!Launch()) throw std::runtime_error("the server did not start again: " + LogTail());
}

}  // namespace nevo::test
