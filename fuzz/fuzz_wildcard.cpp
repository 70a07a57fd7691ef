// The wildcard matcher against a plain dynamic-programming matcher of the
// same rules, and against the rules' own consequences.
#include "name_fold.h"
#include "wildcard.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters a text is matched by: folded code points when both texts
// are valid UTF-8, else bytes with A-Z and a-z alike.
void characters(const std::string& p, const std::string& n, std::u32string& pc, std::u32string& nc) {
    if (int21::fold_code_points(p, pc) && int21::fold_code_points(n, nc)) return;
    pc.clear();
    nc.clear();
    for (char c : p) pc.push_back(static_cast<unsigned char>(fold(c)));
    for (char c : n) nc.push_back(static_cast<unsigned char>(fold(c)));
}

bool reference(const std::string& pattern, const std::string& name) {
    std::u32string p, n;
    characters(pattern, name, p, n);
    std::vector<std::vector<bool>> m(p.size() + 1, std::vector<bool>(n.size() + 1, false));
    m[0][0] = true;
    for (std::size_t i = 1; i <= p.size(); ++i) {
        m[i][0] = m[i - 1][0] && p[i - 1] == '*';
        for (std::size_t j = 1; j <= n.size(); ++j) {
            if (p[i - 1] == '*') m[i][j] = m[i - 1][j] || m[i][j - 1];
            else m[i][j] = m[i - 1][j - 1] && (p[i - 1] == '?' || p[i - 1] == n[j - 1]);
        }
    }
    return m[p.size()][n.size()];
}

bool reference_match(const std::string& p, const std::string& n) {
    if (p.empty() || n.empty()) return false;
    if (reference(p, n)) return true;
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0) return reference(p.substr(0, p.size() - 2), n);
    if (p.size() >= 2 && p.back() == '.' && n.find('.') == std::string::npos)
        return reference(p.substr(0, p.size() - 1), n);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t cut = all.find('\0');
    if (cut == std::string::npos) cut = size / 2;
    std::string pattern = all.substr(0, cut);
    std::string name = all.substr(std::min(cut + 1, size));
    if (pattern.size() > 200 || name.size() > 300) return 0;

    bool got = int21::wildcard_match(pattern, name);
    if (got != reference_match(pattern, name)) std::abort();
    if (!name.empty() && !int21::wildcard_match(name, name)) std::abort();
    if (!name.empty() && !int21::wildcard_match("*", name)) std::abort();
    std::string upper = pattern;
    for (char& c : upper) c = fold(c);
    if (int21::wildcard_match(upper, name) != got) std::abort();
    // Names that fold alike are the same name, and the order puts them together.
    if (int21::same_name(pattern, name) != (int21::fold_key(pattern) == int21::fold_key(name))) std::abort();
    if (int21::name_before(pattern, name) && int21::name_before(name, pattern)) std::abort();
    return 0;
}
