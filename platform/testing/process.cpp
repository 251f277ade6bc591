/*
 * Starts a child with fork and execve and gives it files in memory as its streams, which the
 * parent can read at any time while the child writes. What the child needs is prepared before the
 * fork. Afterwards exitStatus collects the child's end once and keeps it in `status_`; waiting,
 * signalling and the destructor all rely on that. With a pipe for standard output, a thread copies
 * what arrives into the same file that is otherwise written directly.
 */
#include "platform/testing/process.hpp"

#include "platform/os/program.hpp"
#include "platform/testing/files.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

namespace fs = std::filesystem;

namespace {

// The first match wins: this build's programs, then the folder of the test itself, then the PATH
// in its order. An absolute `program` replaces the folder it is joined to, so it is found as it
// stands.
fs::path findProgram(const std::string& program) {
    std::vector<fs::path> folders{binDir(), os::executablePath().parent_path()};
    std::istringstream path(os::environmentVariable("PATH").value_or(""));
    for (std::string folder; std::getline(path, folder, ':');)
        folders.emplace_back(folder);
    for (const auto& folder : folders)
        if (fs::is_regular_file(folder / program))
            return fs::absolute(folder / program);
    throw std::runtime_error("no program " + program + "; is it among the test's NEEDS?");
}

// Inherited variables that the options name are left out first, so that a changed one does not
// appear twice. Those with a value are then added; `std::nullopt` adds nothing, which removes the
// variable.
std::vector<std::string> environmentWith(const ProcessOptions& options) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        if (const std::string text = *entry; !options.environment.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    for (const auto& [name, value] : options.environment)
        if (value)
            entries.push_back(name + '=' + *value);
    return entries;
}

// The result points into `texts`, which must stay alive and unchanged while it is used. The null
// at the end is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

/// The streams are files in memory: unlike a pipe, they never fill up and stall the child.
os::Descriptor memoryFile(std::string_view content = {}) {
    os::Descriptor file(os::checked(::memfd_create("stream", MFD_CLOEXEC), "memfd_create"));
    // pwrite leaves the file offset at 0, so a child that gets this file as its standard input
    // reads it from the first byte.
    if (!content.empty())
        os::checked(::pwrite(file.get(), content.data(), content.size(), 0), "pwrite");
    os::checked(::fcntl(file.get(), F_SETFL, O_APPEND), "fcntl"); // threads must not overwrite each other
    return file;
}

/// Until the end of `from`.
void copyAll(int from, int to) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t size = ::read(from, buffer.data(), buffer.size());
        if (size < 0 && errno == EINTR)
            continue;
        // A size of 0 is the end of the pipe: every copy of its write end is closed.
        if (size <= 0 || ::write(to, buffer.data(), static_cast<std::size_t>(size)) != size)
            return;
    }
}

// Opening the /proc path gives a separate offset that starts at 0, so reading neither misses the
// beginning nor moves the offset that the child uses.
std::string contentOf(const os::Descriptor& file) {
    return readFile("/proc/self/fd/" + std::to_string(file.get()));
}

} // namespace

Process::Process(const std::string& program, const std::vector<std::string>& arguments, const ProcessOptions& options)
    : output_(memoryFile()), errors_(memoryFile()) {
    std::vector<std::string> words{findProgram(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    auto environment = environmentWith(options);
    const auto argv = pointersTo(words);
    const auto envp = pointersTo(environment);
    const auto input = memoryFile(options.input);
    // Taken before the fork, so that the child can tell whether its parent is still the same.
    const int parent = ::getpid();
    std::array<int, 2> pipe{-1, -1};
    if (options.outputThroughPipe)
        os::checked(::pipe2(pipe.data(), O_CLOEXEC), "pipe2");
    // The parent's write end closes when the constructor returns. If it stayed open, the copying
    // thread would never see the end of the pipe.
    const os::Descriptor pipeWriter(pipe[1]);
    os::Descriptor pipeReader(pipe[0]);

    // From here the child makes only system calls. A fork copies just the calling thread, so a
    // lock that another thread held, such as the allocator's, would stay locked in the child.
    pid_ = os::checked(::fork(), "fork");
    if (pid_ > 0) {
        if (pipeReader)
            pipeReader_ = std::jthread([this, from = std::move(pipeReader)] { copyAll(from.get(), output_.get()); });
        return;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(input.get(), STDIN_FILENO);
    ::dup2(pipeWriter ? pipeWriter.get() : output_.get(), STDOUT_FILENO);
    ::dup2(errors_.get(), STDERR_FILENO);
    // A parent that ended before prctl took effect sends no death signal, but getppid then
    // differs. In that case, or if chdir or execve fails, the child exits with 127, as a shell
    // does for a missing command.
    if (::getppid() == parent && (options.folder.empty() || ::chdir(options.folder.c_str()) == 0))
        ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The child must go first: `pipeReader_`, the last member and so the first destroyed, joins a
// thread that reads until the pipe ends.
Process::~Process() {
    kill();
}

// waitpid reports an end only once, so the result is kept and later calls do not ask again. An end
// by SIGTERM, number 15, gives 128 + 15 = 143.
std::optional<int> Process::exitStatus() {
    if (int status = 0; !status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
    return waitFor([this] { return !running(); }, limit) ? status_ : std::nullopt;
}

// Once the child's end has been collected, its number may belong to another process, so nothing is
// sent then.
void Process::signal(int number) {
    if (running())
        ::kill(pid_, number);
}

std::optional<int> Process::stop(int number) {
    signal(number);
    return wait();
}

std::string Process::output() const {
    return contentOf(output_);
}

std::string Process::errors() const {
    return contentOf(errors_);
}

// The newline between the streams keeps a text without line breaks from matching across their
// border. Matches do not overlap: "aa" counts once in "aaa".
bool Process::printed(std::string_view text, int times) const {
    const std::string all = output() + '\n' + errors();
    for (auto at = all.find(text); at != std::string::npos && times > 0; at = all.find(text, at + text.size()))
        --times;
    return times <= 0;
}

// An ended child stops the waiting early, so a missing line need not use up the whole limit. The
// second look tells whether the text came after all.
bool Process::waitForLine(std::string_view text, std::chrono::milliseconds limit) {
    return waitFor([&] { return !running() || printed(text); }, limit) && printed(text);
}

} // namespace test
