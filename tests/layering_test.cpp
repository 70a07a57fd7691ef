// The host layer's files include one another one way only, and each host
// keeps to its own folder: int21/ is host-neutral, int21/linux and
// int21/windows hold the hosts, and the host-neutral files reach a host's
// header only by a name both hosts give it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path INT21 = fs::path(TEST_SOURCE_DIR).parent_path() / "int21";
const char* const HOSTS[] = {"linux", "windows"};

// The names a file includes in quotes, and those in angle brackets.
struct includes {
    std::vector<std::string> quoted, system;
};
includes includes_of(const fs::path& file) {
    includes out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        for (auto [opening, closing, list] : {std::tuple{"#include \"", '"', &out.quoted}, std::tuple{"#include <", '>', &out.system}}) {
            std::string open(opening);
            if (!line.starts_with(open)) continue;
            auto end = line.find(closing, open.size());
            if (end != std::string::npos) list->push_back(line.substr(open.size(), end - open.size()));
        }
    }
    return out;
}

// The sources and headers of a folder.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".h" || e.path().extension() == ".cpp") out.push_back(e.path());
    return out;
}

// The module a file belongs to: its stem, for a host's file as for a
// host-neutral one, and X_host.h (what each host does for X) with X.
std::string module_of(const fs::path& file) {
    std::string stem = file.stem().string();
    if (stem.ends_with("_host")) stem.resize(stem.size() - 5);
    return stem;
}

// Where `name`, included from a file in `from`, is found in the build for
// `host`: beside the including file, else in int21/, else in the host's
// folder (its build's include path). Empty when it is none of the layer's.
fs::path resolve(const fs::path& from, const std::string& name, const std::string& host) {
    for (const fs::path& dir : {from, INT21, INT21 / host})
        if (fs::exists(dir / name)) return dir / name;
    return {};
}

// Module to the modules it includes, in the build for `host`.
std::map<std::string, std::set<std::string>> include_graph(const std::string& host) {
    std::map<std::string, std::set<std::string>> graph;
    for (const fs::path& dir : {INT21, INT21 / host})
        for (const auto& file : files_in(dir)) {
            auto& out = graph[module_of(file)];
            for (const auto& name : includes_of(file).quoted) {
                fs::path found = resolve(dir, name, host);
                if (!found.empty() && module_of(found) != module_of(file)) out.insert(module_of(found));
            }
        }
    return graph;
}

// A chain of includes that comes back to where it started, or empty.
std::string find_circle(const std::map<std::string, std::set<std::string>>& graph) {
    enum mark { none, on_path, done };
    std::map<std::string, mark> marks;
    std::vector<std::string> path;
    std::string found;
    std::function<bool(const std::string&)> visit = [&](const std::string& n) {
        marks[n] = on_path;
        path.push_back(n);
        auto it = graph.find(n);
        if (it != graph.end())
            for (const auto& next : it->second) {
                if (marks[next] == on_path) {
                    for (const auto& p : path) found += p + " -> ";
                    found += next;
                    return true;
                }
                if (marks[next] == none && visit(next)) return true;
            }
        path.pop_back();
        marks[n] = done;
        return false;
    };
    for (const auto& [n, _] : graph)
        if (marks[n] == none && visit(n)) break;
    return found;
}

TEST(layering, the_host_layer_includes_run_one_way_on_each_host) {
    for (const char* host : HOSTS) {
        auto graph = include_graph(host);
        ASSERT_GT(graph.size(), 10u) << host;
        EXPECT_EQ(find_circle(graph), "") << host;
        // The drive table and the resolver know nothing of the search above them.
        EXPECT_EQ(graph["drives"].count("lookup"), 0u) << host;
        EXPECT_EQ(graph["lookup"].count("search"), 0u) << host;
    }
}

TEST(layering, each_host_keeps_to_its_own_folder) {
    // What the host-neutral files may not include: the hosts' own system
    // headers.
    const std::set<std::string> host_headers = {"windows.h", "io.h", "unistd.h", "dirent.h", "termios.h", "pthread.h"};
    for (const auto& file : files_in(INT21)) {
        auto inc = includes_of(file);
        for (const auto& name : inc.system)
            EXPECT_TRUE(!host_headers.count(name) && !name.starts_with("sys/") && !name.starts_with("unicode/"))
                << file.filename() << " includes <" << name << ">";
        // A host's header, by the name both hosts give it.
        for (const auto& name : inc.quoted) {
            if (fs::exists(INT21 / name)) continue;
            for (const char* host : HOSTS)
                EXPECT_TRUE(fs::exists(INT21 / host / name)) << file.filename() << " includes " << name
                                                             << ", which " << host << " has not";
        }
    }
    for (const char* host : HOSTS)
        for (const auto& file : files_in(INT21 / host))
            for (const auto& name : includes_of(file).quoted) {
                EXPECT_EQ(name.find('/'), std::string::npos) << host << "/" << file.filename() << " includes " << name;
                EXPECT_FALSE(resolve(INT21 / host, name, host).empty() && fs::exists(INT21 / (host == std::string("linux") ? "windows" : "linux") / name))
                    << host << "/" << file.filename() << " includes the other host's " << name;
            }
}

// A system header of one host: Windows' own, or a POSIX or Linux one
// that Windows has not (ICU's too, which only the Linux host folds with).
bool windows_header(const std::string& name) {
    return name == "windows.h" || name == "io.h" || name == "direct.h" || name.starts_with("win") ||
           name.starts_with("shl") || name.starts_with("nt");
}
bool posix_header(const std::string& name) {
    static const std::set<std::string> posix = {"unistd.h", "dirent.h", "termios.h", "pthread.h", "sched.h", "poll.h"};
    return posix.count(name) || name.starts_with("sys/") || name.starts_with("unicode/");
}

TEST(layering, no_host_includes_the_other_hosts_system_headers) {
    for (const auto& file : files_in(INT21 / "linux"))
        for (const auto& name : includes_of(file).system)
            EXPECT_FALSE(windows_header(name)) << "linux/" << file.filename() << " includes <" << name << ">";
    for (const auto& file : files_in(INT21 / "windows"))
        for (const auto& name : includes_of(file).system)
            EXPECT_FALSE(posix_header(name)) << "windows/" << file.filename() << " includes <" << name << ">";
}

TEST(layering, only_int21_includes_a_hosts_headers) {
    // The DOS library, the programs and the index readers reach the host
    // through int21 alone.
    const fs::path source = INT21.parent_path();
    for (const char* dir : {"doslib", "keylist", "setmark", "xbase"}) {
        auto files = files_in(source / dir);
        ASSERT_FALSE(files.empty()) << dir;
        for (const auto& file : files)
            for (const auto& name : includes_of(file).system)
                EXPECT_FALSE(windows_header(name) || posix_header(name) || name == "fcntl.h")
                    << dir << "/" << file.filename() << " includes <" << name << ">";
    }
}

TEST(layering, a_circle_is_found) {
    std::map<std::string, std::set<std::string>> graph{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}};
    EXPECT_NE(find_circle(graph), "");
    graph["c"].clear();
    EXPECT_EQ(find_circle(graph), "");
}

}  // namespace
