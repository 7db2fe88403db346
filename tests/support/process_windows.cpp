// run_process on Windows: CreateProcessW with standard output and error sent
// to files, as the POSIX version does with fork and exec.
#include <windows.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/fixture_tree.h"
#include "support/process.h"

namespace test_support {

namespace {

// Goes through utf8_path, so the narrow strings are read as UTF-8 before widening.
std::wstring wide(const std::string& text) { return utf8_path(text).wstring(); }

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged: backslashes double only before a quote.
std::wstring quoted(const std::wstring& argument) {
    // Arguments with no space, tab, newline, vertical tab or quote pass unchanged; an empty
    // argument is quoted as "" so it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            // Backslashes before a quote are doubled and one more escapes the quote, so a\"b
            // becomes "a\\\"b".
            out.append(backslashes * 2 + 1, L'\\');
            out += c;
            backslashes = 0;
        } else {
            out.append(backslashes, L'\\');
            out += c;
            backslashes = 0;
        }
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

fs::path temp_file(const char* prefix) {
    // The process id and a per-call counter keep names apart between test processes and between
    // calls.
    static unsigned counter = 0;
    return fs::temp_directory_path() /
           (std::string(prefix) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable, which the child needs to receive it through
    // STARTF_USESTDHANDLES.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string without_carriage_returns(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

process_result run_process(const std::vector<std::string>& arguments, const process_options& options) {
    process_result result;
    // Refuses before_exec because this path has no step between creating the child and running its
    // program.
    if (options.before_exec) {
        ADD_FAILURE() << "before_exec has no Windows counterpart; the test should skip";
        return result;
    }
    fs::path out_path = options.stdout_path.empty() ? temp_file("romweld-out-") : utf8_path(options.stdout_path);
    fs::path err_path = temp_file("romweld-err-");
    HANDLE null_in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);

    std::wstring command_line;
    for (const std::string& argument : arguments) {
        if (!command_line.empty()) command_line += L' ';
        command_line += quoted(wide(argument));
    }
    // The child inherits this process's environment, changed for the call.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const auto& [name, value] : options.environment) {
        std::wstring wide_name = wide(name);
        // 32768 wide characters covers the longest value a variable can hold. A variable that is
        // absent or empty is saved as an empty string, and the restore below then removes it.
        wchar_t old[32768];
        DWORD length = GetEnvironmentVariableW(wide_name.c_str(), old, 32768);
        saved.emplace_back(wide_name, length > 0 && length < 32768 ? std::wstring(old, length) : std::wstring());
        SetEnvironmentVariableW(wide_name.c_str(), wide(value).c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring directory = options.directory.empty() ? std::wstring() : wide(options.directory);
    std::wstring program = wide(arguments.at(0));
    // The program path is used as given, with no PATH search, and TRUE lets the child inherit the
    // three handles.
    BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    // Restoring right after creation is enough, since the child receives its environment when it
    // is created.
    for (const auto& [name, value] : saved)
        SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    // The parent's copies are closed; the child keeps its own inherited handles.
    CloseHandle(null_in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        // 127 marks a program that could not be started, matching the POSIX exec failure code.
        result.status = 127;
    } else {
        // On timeout or a failed wait, the child is terminated with exit code 137 and then waited
        // for, so the status matches 128 + 9.
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000) !=
            WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 128 + 9);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Standard output and error are text streams, written with the host's
    // line ending; the tests compare them with "\n".
    if (options.stdout_path.empty()) {
        result.out = without_carriage_returns(read_whole(out_path));
        DeleteFileW(out_path.c_str());
    }
    result.err = without_carriage_returns(read_whole(err_path));
    DeleteFileW(err_path.c_str());
    return result;
}

}  // namespace test_support
