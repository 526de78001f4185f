/*
 * Gives a test its own D-Bus system bus and, on request, a dbusmock process that answers as
 * UDisks2. The constructor points the process-wide DBUS_SYSTEM_BUS_ADDRESS at a socket in a
 * temporary folder before it starts the daemon, so code that connects later, and the mock's
 * inherited environment, reach this bus. Startup is confirmed by polling for a name's owner, and a
 * negative process id means not running. The destructor stops the children and puts the variable
 * back.
 */
#include "BarramentoTeste.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tessarine::teste {

namespace {
constexpr const char* kEndereco = "DBUS_SYSTEM_BUS_ADDRESS";

// The argv pointers borrow from argumentos, which outlives the spawn call. The child gets environ
// as it stands now, including the bus address set by the constructor.
pid_t Iniciar(const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void Encerrar(pid_t& pid) {
    // Needed because kill treats 0 and -1 as groups of processes, not as one child.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// A true answer has also reaped the child, so its id must not be signalled or waited for again.
bool Terminou(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

// The first interpreter on hand that has dbusmock.
std::string PythonComDbusmock() {
    for (const char* p : {"python3", "/usr/bin/python3"}) {
        if (std::system((std::string(p) + " -c 'import dbusmock' >/dev/null 2>&1").c_str()) == 0) return p;
    }
    return "";
}

// Whether name has an owner on the bus at endereco.
bool TemDono(const std::string& endereco, const char* nome) {
    // Each call opens a new connection, so a daemon that is not listening yet just yields false
    // and the caller can try again.
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    bool sim = false;
    // Address and client mode must be set before the start; client mode makes sd-bus say Hello to
    // the daemon, which must come before other calls.
    if (sd_bus_set_address(bus, endereco.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_start(bus) >= 0) {
        sd_bus_error erro = SD_BUS_ERROR_NULL;
        sd_bus_message* r = nullptr;
        // sd-bus stores a D-Bus boolean in an int, so a bool here would be overrun.
        int tem = 0;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &erro, &r, "s", nome) >= 0 &&
            sd_bus_message_read(r, "b", &tem) > 0)
            sim = tem != 0;
        sd_bus_message_unref(r);
        sd_bus_error_free(&erro);
    }
    sd_bus_flush_close_unref(bus);
    return sim;
}

template <typename F> bool Esperar(F pronto) {
    // 200 waits of 50 ms: about 10 seconds, plus the time pronto itself takes.
    for (int i = 0; i < 200; ++i) {
        if (pronto()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Json(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r + "\"";
}
} // namespace

TBarramentoTeste::TBarramentoTeste(bool semDaemon) {
    if (const char* a = std::getenv(kEndereco)) {
        // Kept apart from the value so that a variable set to an empty string is restored, not
        // unset.
        tinhaAnterior_ = true;
        anterior_ = a;
    }
    const std::string soquete = pasta_.Arquivo("barramento");
    const std::string endereco = "unix:path=" + soquete;
    ::setenv(kEndereco, endereco.c_str(), 1);
    // The variable now names a socket for which this object starts no listener.
    if (semDaemon) return;
    python_ = PythonComDbusmock();
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) {
        falta_ = "dbus-daemon is not installed";
        return;
    }
    if (python_.empty()) {
        falta_ = "python3-dbusmock is not installed";
        return;
    }
    const std::string config = pasta_.Arquivo("barramento.conf");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << "<busconfig><type>system</type><listen>" << endereco
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    // With --nofork the daemon stays the spawned child, so daemon_ is the id to stop.
    daemon_ = Iniciar({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config});
    if (daemon_ < 0 || !Esperar([&] { return TemDono(endereco, "org.freedesktop.DBus"); })) Encerrar(daemon_);
}

TBarramentoTeste::~TBarramentoTeste() {
    // The mock goes first, while its bus is still up.
    Encerrar(servico_);
    Encerrar(daemon_);
    if (tinhaAnterior_) {
        ::setenv(kEndereco, anterior_.c_str(), 1);
    } else {
        ::unsetenv(kEndereco);
    }
}

bool TBarramentoTeste::ServirUDisks(const std::vector<TDriveUDisks>& drives) {
    if (daemon_ < 0) return false;
    std::string p = "{\"registro\": " + Json(pasta_.Arquivo("aberturas")) + ", \"drives\": [";
    for (size_t i = 0; i < drives.size(); ++i) {
        const TDriveUDisks& d = drives[i];
        p += (i ? ", {" : "{") + std::string("\"caminho\": ") + Json(d.Caminho) + ", \"nome\": " + Json(d.Nome) +
             ", \"tamanho\": " + std::to_string(d.Tamanho) + ", \"imagem\": " + Json(d.Imagem) +
             ", \"recusa\": " + (d.Recusa ? "true" : "false") + ", \"montado\": " + Json(d.Montado) + "}";
    }
    p += "]}";
    servico_ = Iniciar({python_, "-m", "dbusmock", "--system", "-t", TESSARINE_MOLDE_UDISKS, "-p", p});
    const std::string endereco = std::getenv(kEndereco);
    const bool pronto = servico_ > 0 && Esperar([&] {
        // Returning true on an early exit only ends the wait; the -1 in servico_ is what makes the
        // function return false.
        if (!Terminou(servico_)) return TemDono(endereco, "org.freedesktop.UDisks2");
        servico_ = -1; // it failed: no use waiting
        return true;
    });
    if (!pronto) Encerrar(servico_);
    return servico_ > 0;
}

std::vector<std::string> TBarramentoTeste::Aberturas() const {
    std::vector<std::string> linhas;
    // If the file does not exist yet, the loop reads nothing and the list is empty.
    std::ifstream f(pasta_.Arquivo("aberturas"));
    for (std::string l; std::getline(f, l);) linhas.push_back(l);
    return linhas;
}

} // namespace tessarine::teste
