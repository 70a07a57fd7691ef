// The host layer's files include one another one way only: no file reaches
// back, through any chain of includes, to a file that includes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// File stem (a header and its source together) to the stems it includes.
std::map<std::string, std::set<std::string>> include_graph(const fs::path& dir) {
    std::map<std::string, std::set<std::string>> graph;
    for (const auto& e : fs::directory_iterator(dir)) {
        auto ext = e.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        std::string stem = e.path().stem().string();
        auto& out = graph[stem];
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            // #include "name.h"
            const std::string opening = "#include \"";
            if (!line.starts_with(opening)) continue;
            auto end = line.find(".h\"", opening.size());
            if (end == std::string::npos) continue;
            std::string included = line.substr(opening.size(), end - opening.size());
            if (included != stem && fs::exists(dir / (included + ".h"))) out.insert(included);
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

TEST(layering, the_host_layer_includes_run_one_way) {
    auto graph = include_graph(fs::path(TEST_SOURCE_DIR).parent_path() / "int21");
    ASSERT_GT(graph.size(), 10u);
    EXPECT_EQ(find_circle(graph), "");
    // The drive table and the resolver know nothing of the search above them.
    EXPECT_EQ(graph["drives"].count("lookup"), 0u);
    EXPECT_EQ(graph["lookup"].count("search"), 0u);
}

TEST(layering, a_circle_is_found) {
    std::map<std::string, std::set<std::string>> graph{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}};
    EXPECT_NE(find_circle(graph), "");
    graph["c"].clear();
    EXPECT_EQ(find_circle(graph), "");
}

}  // namespace
