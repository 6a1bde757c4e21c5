// The headless Windows stand-in: the dialog templates as read from the
// resource script, the dialog item messages, the pilot's actions, the key
// table and event queue, and the canvas.
#include "sim/headless_windows/headless_windows.h"

#include "resources/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Message {
    HWND dialog;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Message> gMessages; // what the recording procedure received
HeadlessWindows* gCloser = nullptr; // set: the procedure closes its dialog on every command

INT_PTR recordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    gMessages.push_back(Message{dialog, message, wParam, lParam});
    if (gCloser != nullptr && message == WM_COMMAND) {
        gCloser->destroyDialog(dialog);
    }
    return message == WM_COMMAND ? 1 : 0;
}

std::vector<Message> commands() {
    std::vector<Message> out;
    for (const Message& m : gMessages) {
        if (m.message == WM_COMMAND) {
            out.push_back(m);
        }
    }
    return out;
}

class HeadlessWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMessages.clear();
        gCloser = nullptr;
        ASSERT_TRUE(windows.loaded()) << windows.loadError();
        panel = windows.createDialog(IDD_CONTROL_PANEL, recordingProc, nullptr);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override { gCloser = nullptr; }
    LRESULT send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) { return windows.sendDlgItemMessage(panel, id, msg, w, l); }

    HeadlessWindows windows;
    HWND panel = nullptr;
};

struct ExpectedControl {
    int id;
    const char* kind;
    const char* windowClass;
    const char* text;
    int x, y, w, h;
    DWORD style;
};

// The panel's layout, control by control in template order.
constexpr DWORD kCheck = 0x50011003;  // child, visible, tab stop, push-like automatic check box
constexpr DWORD kEdit = 0x50810080;   // child, visible, border, tab stop, auto horizontal scroll
constexpr DWORD kLabel = 0x50030000;  // child, visible, group, tab stop, left-aligned static
constexpr DWORD kGroup = 0x50010007;  // child, visible, tab stop, group box
const ExpectedControl kPanelControls[] = {
    {2, "PUSHBUTTON", "Button", "Close", 161, 117, 39, 11, 0x50010000},
    {1001, "CONTROL", "Button", "", 13, 23, 11, 9, kCheck},
    {-1, "LTEXT", "Static", "Roll", 27, 23, 17, 8, kLabel},
    {1002, "CONTROL", "Button", "", 13, 35, 11, 9, kCheck},
    {-1, "LTEXT", "Static", "Pitch", 27, 35, 19, 8, kLabel},
    {1003, "CONTROL", "Button", "", 13, 48, 11, 9, kCheck},
    {-1, "LTEXT", "Static", "Yaw", 27, 48, 18, 8, kLabel},
    {-1, "GROUPBOX", "Button", "Enables", 7, 11, 81, 52, kGroup},
    {-1, "GROUPBOX", "Button", "Pre-Burn", 94, 11, 127, 51, kGroup},
    {1004, "EDITTEXT", "Edit", "", 102, 21, 35, 12, kEdit},
    {-1, "LTEXT", "Static", "EI Dist (M)", 141, 23, 34, 8, kLabel},
    {1005, "EDITTEXT", "Edit", "", 99, 76, 35, 12, kEdit},
    {-1, "LTEXT", "Static", "AOA (deg)", 145, 78, 38, 8, kLabel},
    {1006, "EDITTEXT", "Edit", "", 99, 91, 35, 12, kEdit},
    {-1, "LTEXT", "Static", "Roll (deg)", 144, 93, 38, 8, kLabel},
    {1007, "CONTROL", "Button", "SEL", 194, 19, 22, 11, kCheck},
    {-1, "GROUPBOX", "Button", "Post-Burn / EI", 94, 66, 127, 43, kGroup},
    {1009, "CONTROL", "Button", "SEL", 193, 74, 22, 11, kCheck},
    {1010, "EDITTEXT", "Edit", "", 102, 46, 36, 12, kEdit},
    {-1, "LTEXT", "Static", "Pitch (deg)", 102, 37, 34, 8, kLabel},
    {1011, "COMBOBOX", "ComboBox", "", 12, 78, 72, 47, 0x50210002},  // drop-down, vertical scroll
    {-1, "GROUPBOX", "Button", "Alt Spd Dist Trajectory", 7, 65, 82, 43, kGroup},
    {-1, "GROUPBOX", "Button", "Landing Site / Runway", 7, 104, 140, 31, kGroup},
    {1012, "COMBOBOX", "ComboBox", "", 12, 115, 72, 67, 0x50210043}, // drop-down list, auto h-scroll
    {1014, "DEFPUSHBUTTON", "Button", "Button1", 185, 92, 24, 9, 0x40010001}, // not visible
    {1015, "EDITTEXT", "Edit", "", 141, 46, 36, 12, kEdit},
    {-1, "LTEXT", "Static", "Roll (deg)", 141, 37, 34, 8, kLabel},
    {1016, "EDITTEXT", "Edit", "", 180, 46, 36, 12, kEdit},
    {-1, "LTEXT", "Static", "Yaw (deg)", 180, 37, 34, 8, kLabel},
    {1018, "CONTROL", "Button", "", 50, 23, 11, 9, kCheck},
    {-1, "LTEXT", "Static", "Thrust", 63, 23, 21, 8, kLabel},
    {1013, "COMBOBOX", "ComboBox", "", 99, 115, 43, 43, 0x50210042}, // drop-down, auto h-scroll
    {1019, "CONTROL", "Button", "", 50, 35, 11, 9, kCheck},
    {-1, "LTEXT", "Static", "Flt. Dir.", 63, 35, 23, 8, kLabel},
};

// Hunts a panel template that drifts from the layout, or styles built with the wrong statement defaults.
TEST_F(HeadlessWindowsTest, PanelTemplateHasEveryControlWithItsKindPlaceAndStyle) {
    const HeadlessWindows::DialogTemplate* t = windows.dialogTemplate(IDD_CONTROL_PANEL);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Dovrane Control");
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    EXPECT_EQ(t->fontSize, 8);
    EXPECT_EQ(t->style, 0x80C800C0u);
    EXPECT_EQ(t->exStyle, 0x80u);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->width, t->height}), (std::vector<int>{30, 30, 224, 142}));
    ASSERT_EQ(t->controls.size(), std::size(kPanelControls));
    for (std::size_t i = 0; i < t->controls.size(); ++i) {
        const auto& c = t->controls[i];
        const ExpectedControl& e = kPanelControls[i];
        SCOPED_TRACE("control #" + std::to_string(i) + " id " + std::to_string(e.id) + " " + e.text);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.windowClass, e.windowClass);
        EXPECT_EQ(c.text, e.text);
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.width, c.height}), (std::vector<int>{e.x, e.y, e.w, e.h}));
        EXPECT_EQ(c.style, e.style);
        EXPECT_EQ(c.exStyle, 0u);
        if (e.id != -1) {
            EXPECT_TRUE(windows.hasControl(panel, e.id));
        }
    }
}

// Hunts a status window that loses its read-only, borderless, transparent line or its placement.
TEST_F(HeadlessWindowsTest, StatusTemplateIsOneReadOnlyTransparentLine) {
    const HeadlessWindows::DialogTemplate* t = windows.dialogTemplate(IDD_STATUS_WINDOW);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->width, t->height}), (std::vector<int>{100, 0, 127, 12}));
    EXPECT_EQ(t->caption, "");
    EXPECT_EQ(t->style, 0x90800041u);
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    EXPECT_EQ(t->fontSize, 8);
    ASSERT_EQ(t->controls.size(), 1u);
    const auto& edit = t->controls[0];
    EXPECT_EQ(edit.id, IDC_STATUS_TEXT);
    EXPECT_EQ(edit.windowClass, "Edit");
    EXPECT_EQ((std::vector<int>{edit.x, edit.y, edit.width, edit.height}), (std::vector<int>{0, 0, 127, 12}));
    EXPECT_EQ(edit.style, 0x50010800u);
    EXPECT_EQ(edit.exStyle, 0x20u);
    const HWND status = windows.createDialog(IDD_STATUS_WINDOW, recordingProc, nullptr);
    EXPECT_FALSE(windows.typeText(status, IDC_STATUS_TEXT, "typed")) << "a read-only line takes no typing";
}

// Hunts a stand-in that invents dialogs when its script is missing, or hides why.
TEST(HeadlessWindowsScript, MissingScriptReportsAndCreatesNothing) {
    HeadlessWindows windows("/nonexistent/dovrane.rc");
    EXPECT_FALSE(windows.loaded());
    EXPECT_NE(windows.loadError().find("/nonexistent/dovrane.rc"), std::string::npos);
    EXPECT_EQ(windows.dialogTemplate(IDD_CONTROL_PANEL), nullptr);
    EXPECT_EQ(windows.createDialog(IDD_CONTROL_PANEL, recordingProc, nullptr), nullptr);
}

// A script and its header in a fresh folder.
std::string writeScript(const std::string& script, const std::string& header) {
    char folder[] = "/tmp/dovrane_rc_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return {};
    }
    std::ofstream(std::string(folder) + "/ids.h") << header;
    std::ofstream(std::string(folder) + "/test.rc") << script;
    return std::string(folder) + "/test.rc";
}

// Hunts a reader that ignores the header's ids, NOT terms, braces, comments or named styles.
TEST(HeadlessWindowsScript, ReadsIdsFromHeaderAndEvaluatesStyleExpressions) {
    const std::string path = writeScript(
        "#include \"ids.h\"\n"
        "#include <windows.h>\n"
        "/* block\n comment */ IDD_ONE DIALOG 1, 2, 3, 4\n"
        "STYLE WS_POPUP | WS_CAPTION\n"
        "CAPTION \"Say \"\"hi\"\"\"\n"
        "{\n"
        "  PUSHBUTTON \"Go\", IDC_GO, 1, 1, 10, 10, NOT WS_VISIBLE | WS_DISABLED // trailing\n"
        "  EDITTEXT IDC_FIELD, 1, 1, 10, 10, ES_AUTOHSCROLL | NOT WS_BORDER, WS_EX_TRANSPARENT\n"
        "  COMBOBOX IDC_LIST, 1, 1, 10, 10\n"
        "  LTEXT \"x\", IDC_STATIC, 1, 1, 10, 10\n"
        "}\n",
        "#pragma once\n#define IDD_ONE 7\n#define IDC_GO (40)\n#define IDC_FIELD IDC_GO2\n#define IDC_GO2 41\n"
        "#define IDC_LIST 0x2A\n");
    HeadlessWindows windows(path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path()); // read once, at construction
    ASSERT_TRUE(windows.loaded()) << windows.loadError();
    const HeadlessWindows::DialogTemplate* t = windows.dialogTemplate(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Say \"hi\"");
    EXPECT_EQ(t->style, WS_POPUP | 0x00C00000u);
    ASSERT_EQ(t->controls.size(), 4u);
    const struct {
        int id;
        DWORD style;
        DWORD exStyle;
    } expected[] = {
        {40, WS_CHILD | WS_TABSTOP | 0x08000000u, 0},       // visible bit cleared, disabled added
        {41, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x80u, 0x20}, // border cleared
        {42, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x1u, 0},  // a combo without style is a simple one
        {-1, WS_CHILD | WS_VISIBLE | 0x00020000u, 0},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(t->controls[i].id, expected[i].id) << i;
        EXPECT_EQ(t->controls[i].style, expected[i].style) << i;
        EXPECT_EQ(t->controls[i].exStyle, expected[i].exStyle) << i;
    }
}

// Hunts a reader that silently drops what it cannot resolve and builds a wrong template.
TEST(HeadlessWindowsScript, UnknownSymbolIsAnErrorWithItsLine) {
    const std::string path = writeScript("#include \"ids.h\"\n1 DIALOG 0, 0, 1, 1\nBEGIN\n"
                                         "  EDITTEXT IDC_NOWHERE, 1, 1, 1, 1\nEND\n",
                                         "#define IDC_ELSEWHERE 5\n");
    HeadlessWindows windows(path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    EXPECT_FALSE(windows.loaded());
    EXPECT_NE(windows.loadError().find("line 4"), std::string::npos) << windows.loadError();
    EXPECT_NE(windows.loadError().find("IDC_NOWHERE"), std::string::npos) << windows.loadError();
    EXPECT_EQ(windows.dialogTemplate(1), nullptr);
}

// Hunts mixed-up check and highlight states: BM_GETSTATE must carry both, BM_SETSTATE only the highlight.
TEST_F(HeadlessWindowsTest, ButtonCheckAndHighlightStatesAreSeparate) {
    const struct {
        UINT message;
        WPARAM wParam;
        LRESULT state; // BM_GETSTATE afterwards
        LRESULT check; // BM_GETCHECK afterwards
    } steps[] = {
        {BM_SETSTATE, 1, BST_PUSHED, 0},
        {BM_SETCHECK, BST_CHECKED, BST_PUSHED | 1, 1},
        {BM_SETSTATE, 0, 1, 1},
        {BM_SETSTATE, 7, BST_PUSHED | 1, 1}, // any nonzero value highlights
        {BM_SETCHECK, BST_UNCHECKED, BST_PUSHED, 0},
    };
    EXPECT_EQ(send(IDC_ENABLE_ROLL, BM_GETSTATE), 0);
    for (const auto& s : steps) {
        send(IDC_ENABLE_ROLL, s.message, s.wParam);
        EXPECT_EQ(send(IDC_ENABLE_ROLL, BM_GETSTATE), s.state) << s.message << " " << s.wParam;
        EXPECT_EQ(send(IDC_ENABLE_ROLL, BM_GETCHECK), s.check) << s.message << " " << s.wParam;
    }
    EXPECT_TRUE(windows.isHighlighted(panel, IDC_ENABLE_ROLL));
    EXPECT_FALSE(windows.isChecked(panel, IDC_ENABLE_ROLL));
    EXPECT_FALSE(windows.isHighlighted(panel, IDC_ENABLE_PITCH)) << "states belong to one button";
}

// Hunts wrong combo indices, a selection kept after an out-of-range CB_SETCURSEL, or items surviving a reset.
TEST_F(HeadlessWindowsTest, ComboItemsAndSelection) {
    EXPECT_EQ(send(IDC_BASE_LIST, CB_GETCURSEL), CB_ERR);
    const char* names[] = {"Cape", "Edwards", "White Sands"};
    for (LRESULT i = 0; i < 3; ++i) {
        EXPECT_EQ(send(IDC_BASE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i])), i);
    }
    EXPECT_EQ(windows.comboItems(panel, IDC_BASE_LIST), (std::vector<std::string>{"Cape", "Edwards", "White Sands"}));
    const struct {
        WPARAM index;
        LRESULT result;
        int selection;
    } picks[] = {{1, 1, 1}, {3, CB_ERR, -1}, {2, 2, 2}, {static_cast<WPARAM>(-1), CB_ERR, -1}, {0, 0, 0}};
    for (const auto& p : picks) {
        EXPECT_EQ(send(IDC_BASE_LIST, CB_SETCURSEL, p.index), p.result) << p.index;
        EXPECT_EQ(send(IDC_BASE_LIST, CB_GETCURSEL), p.selection < 0 ? CB_ERR : p.selection) << p.index;
        EXPECT_EQ(windows.comboSelection(panel, IDC_BASE_LIST), p.selection) << p.index;
    }
    send(IDC_BASE_LIST, CB_RESETCONTENT);
    EXPECT_TRUE(windows.comboItems(panel, IDC_BASE_LIST).empty());
    EXPECT_EQ(send(IDC_BASE_LIST, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(send(IDC_BASE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Kennedy")), 0);
}

// Hunts an off-by-one in GetDlgItemTextA's limit (the terminator counts) and writes that go uncounted.
TEST_F(HeadlessWindowsTest, EditTextLimitAndWriteCount) {
    ASSERT_EQ(windows.setDlgItemText(panel, IDC_EI_DISTANCE, "8.06 Mm long text"), TRUE);
    const struct {
        int cchMax;
        UINT count;
        const char* text;
    } reads[] = {{1, 0, ""}, {5, 4, "8.06"}, {17, 16, "8.06 Mm long tex"}, {18, 17, "8.06 Mm long text"},
                 {80, 17, "8.06 Mm long text"}};
    for (const auto& r : reads) {
        char buffer[80];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(windows.getDlgItemText(panel, IDC_EI_DISTANCE, buffer, r.cchMax), r.count) << r.cchMax;
        EXPECT_STREQ(buffer, r.text) << r.cchMax;
        if (r.cchMax < 80) {
            EXPECT_EQ(buffer[r.cchMax], '#') << "wrote past the limit " << r.cchMax;
        }
    }
    windows.setDlgItemText(panel, IDC_EI_DISTANCE, "8.06 Mm long text");
    EXPECT_TRUE(windows.typeText(panel, IDC_EI_DISTANCE, "7.5"));
    EXPECT_EQ(windows.controlText(panel, IDC_EI_DISTANCE), "7.5");
    EXPECT_EQ(windows.textWriteCount(panel, IDC_EI_DISTANCE), 2) << "the pilot's typing is not a program write";
    EXPECT_EQ(windows.textWriteCount(panel, IDC_ENTRY_AOA), 0);
}

// Hunts a click that forgets the toggle, keeps the pushed look, or packs id and notification the wrong way round.
TEST_F(HeadlessWindowsTest, ClicksToggleCheckBoxesAndSendPackedCommands) {
    send(IDC_ENABLE_YAW, BM_SETSTATE, 1);
    ASSERT_TRUE(windows.click(panel, IDC_ENABLE_YAW));
    EXPECT_TRUE(windows.isChecked(panel, IDC_ENABLE_YAW));
    EXPECT_FALSE(windows.isHighlighted(panel, IDC_ENABLE_YAW)) << "releasing the mouse ends the pushed look";
    ASSERT_TRUE(windows.click(panel, IDC_ENABLE_YAW));
    EXPECT_FALSE(windows.isChecked(panel, IDC_ENABLE_YAW));
    ASSERT_TRUE(windows.click(panel, IDC_CLOSE));
    EXPECT_FALSE(windows.isChecked(panel, IDC_CLOSE)) << "a push button has no check";

    send(IDC_BASE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Cape"));
    send(IDC_BASE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Edwards"));
    EXPECT_TRUE(windows.chooseComboItem(panel, IDC_BASE_LIST, "Edwards"));
    EXPECT_EQ(send(IDC_BASE_LIST, CB_GETCURSEL), 1);
    EXPECT_FALSE(windows.chooseComboItem(panel, IDC_BASE_LIST, 2));
    EXPECT_FALSE(windows.chooseComboItem(panel, IDC_BASE_LIST, "Moon"));
    EXPECT_EQ(windows.sendCommand(panel, IDC_RUNWAY_LIST, CBN_DROPDOWN), 1);

    const std::vector<Message> got = commands();
    const struct {
        WORD id;
        WORD notification;
    } expected[] = {{1003, BN_CLICKED}, {1003, BN_CLICKED}, {2, BN_CLICKED}, {1012, 9}, {1013, 7}};
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].dialog, panel);
        EXPECT_EQ(LOWORD(got[i].wParam), expected[i].id) << i;
        EXPECT_EQ(HIWORD(got[i].wParam), expected[i].notification) << i;
        EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(expected[i].id) | (static_cast<WPARAM>(expected[i].notification) << 16));
        EXPECT_EQ(got[i].lParam, 0);
    }
}

// Hunts a pilot who can press what he cannot see or what is not there.
TEST_F(HeadlessWindowsTest, ClicksOnHiddenMissingOrNonButtonsDoNothing) {
    for (int id : {IDC_DEFAULT_BUTTON, 9999, -1, IDC_EI_DISTANCE, IDC_BASE_LIST}) {
        EXPECT_FALSE(windows.click(panel, id)) << id;
    }
    EXPECT_FALSE(windows.click(nullptr, IDC_CLOSE));
    EXPECT_TRUE(commands().empty());
}

// Hunts use of a dialog after its own procedure closed it during a click (caught by the sanitizers).
TEST_F(HeadlessWindowsTest, ProcedureMayCloseItsDialogDuringAClick) {
    gCloser = &windows;
    EXPECT_TRUE(windows.click(panel, IDC_CLOSE));
    EXPECT_FALSE(windows.isOpen(panel));
    EXPECT_EQ(windows.findDialog(IDD_CONTROL_PANEL), nullptr);
    EXPECT_FALSE(windows.click(panel, IDC_CLOSE));
}

// Hunts a crash or a stray answer on a closed dialog, a null handle or an unknown id.
TEST_F(HeadlessWindowsTest, BadHandlesAndIdsAnswerNothing) {
    const HWND closed = windows.createDialog(IDD_STATUS_WINDOW, recordingProc, nullptr);
    ASSERT_TRUE(windows.destroyDialog(closed));
    EXPECT_FALSE(windows.destroyDialog(closed));
    for (HWND dlg : {static_cast<HWND>(nullptr), closed, panel}) {
        const int id = dlg == panel ? 4242 : IDC_CLOSE;
        EXPECT_EQ(windows.sendDlgItemMessage(dlg, id, BM_GETSTATE, 0, 0), 0);
        EXPECT_EQ(windows.sendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
        EXPECT_EQ(windows.setDlgItemText(dlg, id, "x"), FALSE);
        char buffer[8] = "junk";
        EXPECT_EQ(windows.getDlgItemText(dlg, id, buffer, 8), 0u);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(windows.controlText(dlg, id), "");
        EXPECT_EQ(windows.comboSelection(dlg, id), -1);
    }
    EXPECT_EQ(windows.sendMessage(closed, WM_COMMAND, 2, 0), 0);
    EXPECT_EQ(windows.sendDlgItemMessage(panel, IDC_BASE_LIST, CB_ADDSTRING, 0, 0), CB_ERR) << "null item text";
    EXPECT_EQ(windows.sendDlgItemMessage(panel, IDC_EI_DISTANCE, CB_GETCURSEL, 0, 0), 0) << "an edit is no combo";
    EXPECT_EQ(windows.createDialog(555, recordingProc, nullptr), nullptr);
}

// Hunts a key table whose "down" lacks the high-order bit the autopilot tests (& 0x80, or < 0).
TEST(HeadlessWindowsKeys, KeyStateCarriesTheDownBits) {
    HeadlessWindows windows;
    EXPECT_EQ(windows.keyState('U'), 0);
    windows.setKeyDown('U', true);
    EXPECT_NE(windows.keyState('U') & 0x80, 0);
    EXPECT_LT(windows.keyState('U'), 0);
    EXPECT_EQ(windows.keyState('D'), 0) << "keys are separate";
    windows.setKeyDown('U', false);
    EXPECT_EQ(windows.keyState('U'), 0);
    windows.setKeyDown(300, true);
    EXPECT_EQ(windows.keyState(300), 0);
    EXPECT_EQ(windows.keyState(-1), 0);
}

// Hunts drawing recorded without the selected pen, on a released or null
// context, leaked pens, or a selected pen that deletes (Windows refuses it).
TEST(HeadlessWindowsCanvas, RecordsDrawingWithTheSelectedPen) {
    HeadlessWindows windows;
    const HWND render = windows.createRenderWindow(1024, 768);
    const HDC dc = windows.getDC(render);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(windows.liveDrawingContexts(), 1);
    const HGDIOBJ stockPen = windows.selectedPen(dc);
    const HPEN pen = windows.createPen(PS_SOLID, 2, RGB(0, 255, 0));
    EXPECT_EQ(windows.livePens(), 1);
    EXPECT_EQ(windows.selectObject(dc, pen), stockPen);
    EXPECT_EQ(windows.setTextColor(dc, 0x00FF00), 0u);
    EXPECT_EQ(windows.setBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(windows.arc(dc, 1, 2, 3, 4, 5, 6, 7, 8), TRUE);
    POINT previous{-1, -1};
    EXPECT_EQ(windows.moveToEx(dc, 10, 20, &previous), TRUE);
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(windows.lineTo(dc, 30, 40), TRUE);
    EXPECT_EQ(windows.moveToEx(dc, 0, 0, &previous), TRUE);
    EXPECT_EQ((std::vector<LONG>{previous.x, previous.y}), (std::vector<LONG>{30, 40}));

    const auto& calls = windows.drawCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, HeadlessWindows::DrawCall::ArcCall);
    EXPECT_EQ((std::vector<int>(calls[0].args, calls[0].args + 8)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(calls[1].kind, HeadlessWindows::DrawCall::MoveToCall);
    EXPECT_EQ(calls[2].kind, HeadlessWindows::DrawCall::LineToCall);
    EXPECT_EQ((std::vector<int>{calls[2].args[0], calls[2].args[1]}), (std::vector<int>{30, 40}));
    for (const auto& c : calls) {
        EXPECT_EQ(c.pen, pen);
    }
    int style = -1, width = -1;
    COLORREF color = 0;
    ASSERT_TRUE(windows.penInfo(pen, style, width, color));
    EXPECT_EQ((std::vector<int>{style, width}), (std::vector<int>{PS_SOLID, 2}));
    EXPECT_EQ(color, RGB(0, 255, 0));

    EXPECT_EQ(windows.deleteObject(pen), FALSE) << "a pen selected into a live context is not deleted";
    EXPECT_EQ(windows.livePens(), 1);
    EXPECT_EQ(windows.selectObject(dc, stockPen), pen);
    EXPECT_EQ(windows.releaseDC(render, dc), 1);
    EXPECT_EQ(windows.releaseDC(render, dc), 0);
    EXPECT_EQ(windows.liveDrawingContexts(), 0);
    EXPECT_EQ(windows.textColor(dc), 0x00FF00u) << "what the autopilot left stays inspectable";
    windows.clearDrawCalls();
    for (HDC bad : {dc, static_cast<HDC>(nullptr)}) {
        EXPECT_EQ(windows.arc(bad, 0, 0, 1, 1, 0, 0, 1, 1), FALSE);
        EXPECT_EQ(windows.moveToEx(bad, 1, 1, nullptr), FALSE);
        EXPECT_EQ(windows.lineTo(bad, 2, 2), FALSE);
        EXPECT_EQ(windows.selectObject(bad, pen), nullptr);
    }
    EXPECT_TRUE(windows.drawCalls().empty());
    EXPECT_EQ(windows.getDC(nullptr), nullptr);

    const HGDIOBJ brush = windows.stockObject(BLACK_BRUSH);
    EXPECT_NE(brush, nullptr);
    EXPECT_EQ(windows.stockObject(BLACK_BRUSH), brush);
    EXPECT_EQ(windows.livePens(), 1) << "stock objects are no live pens";
    EXPECT_EQ(windows.deleteObject(pen), TRUE);
    EXPECT_EQ(windows.deleteObject(pen), FALSE);
    EXPECT_EQ(windows.livePens(), 0);
    EXPECT_FALSE(windows.penInfo(pen, style, width, color));
}

} // namespace
