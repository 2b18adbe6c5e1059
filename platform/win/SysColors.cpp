#include "platform/win/SysColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>
#include <optional>
#include <vector>

#include "platform/vb/Colors.h"

namespace win {
namespace {

// Where a system colour shows in the palette: a role in some colour groups.
struct RoleUse {
    int index;
    QPalette::ColorRole role;
    std::vector<QPalette::ColorGroup> groups;
};

const std::vector<QPalette::ColorGroup> kEnabled = {QPalette::Active, QPalette::Inactive};
const std::vector<QPalette::ColorGroup> kAll = {QPalette::Active, QPalette::Inactive,
                                                QPalette::Disabled};

const std::vector<RoleUse>& RoleUses() {
    static const std::vector<RoleUse> uses = {
        {COLOR_WINDOW, QPalette::Base, kEnabled},
        {COLOR_WINDOWTEXT, QPalette::Text, kEnabled},
        {13, QPalette::Highlight, kEnabled},        // selection
        {14, QPalette::HighlightedText, kEnabled},  // selected text
        {COLOR_BTNFACE, QPalette::Button, kAll},    // windows are button-face coloured
        {COLOR_BTNFACE, QPalette::Window, kAll},
        {16, QPalette::Dark, kAll},  // button shadow
        {16, QPalette::Mid, kAll},
        {17, QPalette::Text, {QPalette::Disabled}},  // grey text
        {17, QPalette::WindowText, {QPalette::Disabled}},
        {17, QPalette::ButtonText, {QPalette::Disabled}},
        {17, QPalette::PlaceholderText, kAll},
        {COLOR_BTNTEXT, QPalette::ButtonText, kEnabled},
        {COLOR_BTNTEXT, QPalette::WindowText, kEnabled},  // labels are button-text coloured
        {20, QPalette::Light, kAll},                      // button highlight
        {21, QPalette::Shadow, kAll},                     // 3-D dark shadow
        {22, QPalette::Midlight, kAll},                   // 3-D light
        {23, QPalette::ToolTipText, kAll},
        {24, QPalette::ToolTipBase, kAll},
    };
    return uses;
}

// The role whose colour a system colour without a palette role of its own starts from.
QPalette::ColorRole StartingRole(int index) {
    switch (index) {
        case 1:  // desktop
        case 6:  // window frame
            return QPalette::Shadow;
        case 2:   // active caption
        case 26:  // hot-tracked item
        case 27:  // gradient of the active caption
            return QPalette::Highlight;
        case 3:   // inactive caption
        case 12:  // application workspace
        case 28:  // gradient of the inactive caption
            return QPalette::Mid;
        case 4:  // menu
            return QPalette::Window;
        case 7:   // menu text
        case 19:  // inactive caption text
            return QPalette::WindowText;
        case 9:  // caption text
            return QPalette::HighlightedText;
        default:  // scroll bar, borders, index 25
            return QPalette::Button;
    }
}

struct SchemeState {
    QPalette original;
    std::array<int32_t, kSysColorCount> first{};
    std::array<int32_t, kSysColorCount> current{};
};

std::optional<SchemeState>& State() {
    static std::optional<SchemeState> state;
    return state;
}

SchemeState& Scheme() {
    auto& s = State();
    if (s) return *s;
    s.emplace();
    s->original = QGuiApplication::palette();
    for (int i = 0; i < kSysColorCount; ++i)
        s->first[static_cast<size_t>(i)] =
            vb::FromQColor(s->original.color(QPalette::Active, StartingRole(i)));
    for (const RoleUse& u : RoleUses())
        s->first[static_cast<size_t>(u.index)] =
            vb::FromQColor(s->original.color(u.groups.front(), u.role));
    s->current = s->first;
    return *s;
}

// The palette: the first one, with every colour that differs from its first value put in.
void Apply(const SchemeState& s) {
    QPalette p = s.original;
    for (const RoleUse& u : RoleUses()) {
        const auto i = static_cast<size_t>(u.index);
        if (s.current[i] == s.first[i]) continue;
        for (QPalette::ColorGroup g : u.groups) p.setColor(g, u.role, vb::ToQColor(s.current[i]));
    }
    QGuiApplication::setPalette(p);
}

}  // namespace

int32_t GetSysColor(int index) {
    if (index < 0 || index >= kSysColorCount) return 0;
    return Scheme().current[static_cast<size_t>(index)];
}

bool SetSysColors(int count, const int32_t* indices, const int32_t* colors) {
    for (int k = 0; k < count; ++k)
        if (indices[k] < 0 || indices[k] >= kSysColorCount) return false;
    SchemeState& s = Scheme();
    for (int k = 0; k < count; ++k)
        s.current[static_cast<size_t>(indices[k])] = colors[k] & 0xFFFFFF;
    Apply(s);
    return true;
}

void ResetSysColors() {
    auto& s = State();
    if (!s) return;
    QGuiApplication::setPalette(s->original);
    s.reset();
}

}  // namespace win
