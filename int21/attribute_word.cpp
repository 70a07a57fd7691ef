#include "attribute_word.h"

#include "dosattrib_value.h"

namespace int21 {

std::optional<std::uint32_t> stored_word(const stored_value& value) {
    if (value.state != value_state::stored) return std::nullopt;
    auto info = parse_dosattrib(value.bytes);
    if (!info) return std::nullopt;
    return info->word;
}

attr_word derive_attributes(mode_t mode, bool dot_name, std::optional<std::uint32_t> stored) {
    attr_word w = stored ? static_cast<attr_word>(*stored & ATTR_CHANGEABLE) : 0;
    if (!(mode & OWNER_WRITE)) w |= ATTR_READONLY;
    if (dot_name) w |= ATTR_HIDDEN;
    return w;
}

result<attribute_plan> plan_attributes(const attribute_state& old, attr_word word) {
    if (old.value.state == value_state::unsupported) return host_error{ENOTSUP};
    if (old.dot_name && !(word & ATTR_HIDDEN)) return host_error{EPERM};

    std::optional<std::uint32_t> old_stored = stored_word(old.value);
    attr_word old_word = derive_attributes(old.mode, old.dot_name, old_stored);
    std::uint32_t kept = old_stored.value_or(0) & ~std::uint32_t{ATTR_CHANGEABLE};
    std::uint32_t new_word = kept | (word & ATTR_CHANGEABLE);
    attribute_plan plan;
    if (old.value.state == value_state::stored) {
        auto value = update_dosattrib(old.value.bytes, new_word);
        if (!value) return host_error{EINVAL};
        plan.value = std::move(*value);
    } else {
        plan.value = dosattrib_text(new_word);
    }
    plan.write_value = new_word != old_stored.value_or(0);
    mode_t mode = old.mode & PERMISSION_BITS;
    if ((old_word ^ word) & ATTR_READONLY) plan.mode = (word & ATTR_READONLY) ? mode & ~WRITE_BITS : mode | OWNER_WRITE;
    else plan.mode = mode;
    return plan;
}

}  // namespace int21
