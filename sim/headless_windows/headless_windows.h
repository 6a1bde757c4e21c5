// A headless stand-in for the Windows side of the host: dialogs built from
// the autopilot's own resource script, with buttons, edit fields, combo boxes
// and statics addressed by id; the key table;
// the render window's drawing context, recorded as a canvas. Used by the test
// host and by the simulated host, so that both act on the panel as a pilot
// would.
#pragma once

#include "host/backend/host_backend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HeadlessWindows : public WindowsBackend {
public:
    // One control of a dialog template.
    struct ControlTemplate {
        int id = -1;              // control id, -1 for labels and group boxes
        std::string kind;         // resource keyword: PUSHBUTTON, CONTROL, EDITTEXT, COMBOBOX, LTEXT, GROUPBOX, DEFPUSHBUTTON...
        std::string windowClass;  // "Button", "Edit", "ComboBox", "Static"
        std::string text;         // caption text
        int x = 0, y = 0, width = 0, height = 0; // dialog units
        DWORD style = 0;          // full window style
        DWORD exStyle = 0;        // extended style
    };
    struct DialogTemplate {
        int resourceId = 0;
        int x = 0, y = 0, width = 0, height = 0; // dialog units
        std::string caption;
        DWORD style = 0;
        DWORD exStyle = 0;
        std::string fontName;
        int fontSize = 0;
        std::vector<ControlTemplate> controls; // template order
    };
    // One drawing call on a drawing context.
    struct DrawCall {
        enum Kind { ArcCall, MoveToCall, LineToCall } kind;
        int args[8];       // Arc: the eight coordinates; MoveTo/LineTo: x, y
        HGDIOBJ pen;       // pen selected into the context at the time
    };

    // Reads the dialog templates from the resource script. A script that
    // cannot be read leaves no templates; loadError() says why.
    explicit HeadlessWindows(const std::string& resourceScriptPath = DOVRANE_RESOURCE_SCRIPT);
    ~HeadlessWindows() override;
    HeadlessWindows(const HeadlessWindows&) = delete;
    HeadlessWindows& operator=(const HeadlessWindows&) = delete;

    bool loaded() const;
    const std::string& loadError() const;
    const DialogTemplate* dialogTemplate(int resourceId) const;
    // The dialog's template has that control (a scenario's action may name it).
    bool templateHasControl(int resourceId, int controlId) const;

    // ---- Dialogs (what the host's dialog management uses) ----
    // Creates a dialog from template resourceId; null when there is none.
    HWND createDialog(int resourceId, DLGPROC proc, void* context);
    bool destroyDialog(HWND dialog);
    bool isOpen(HWND dialog) const;
    // The most recently created dialog of that resource that is still open, or null.
    HWND findDialog(int resourceId) const;
    // Delivers a message to the dialog's procedure and returns its result.
    INT_PTR sendMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    // ---- The pilot's actions ----
    // A click: an automatic check box toggles its check first; every button
    // then sends WM_COMMAND (id, BN_CLICKED) to the dialog procedure.
    // Returns false when the dialog or control does not exist.
    bool click(HWND dialog, int controlId);
    // Replaces an edit field's (or editable combo's) text, as typing would;
    // sends no command (the autopilot reads the fields when it wants them).
    bool typeText(HWND dialog, int controlId, const std::string& text);
    // Chooses combo item `index` (or the first item with that label) and sends
    // WM_COMMAND (id, CBN_SELENDOK = 9). False when there is no such item.
    bool chooseComboItem(HWND dialog, int controlId, int index);
    bool chooseComboItem(HWND dialog, int controlId, const std::string& label);
    // Sends WM_COMMAND with any notification code, as Windows packs it.
    INT_PTR sendCommand(HWND dialog, int controlId, WORD notification);

    // ---- Inspection ----
    bool hasControl(HWND dialog, int controlId) const;
    std::string controlText(HWND dialog, int controlId) const;
    // The same text without a copy, for a host that reads it every step;
    // null when there is no such control. Valid until the control's text
    // changes or its dialog closes.
    const std::string* controlTextIfAny(HWND dialog, int controlId) const;
    bool isChecked(HWND dialog, int controlId) const;     // BST_CHECKED
    bool isHighlighted(HWND dialog, int controlId) const; // BM_SETSTATE highlight
    std::vector<std::string> comboItems(HWND dialog, int controlId) const;
    int comboSelection(HWND dialog, int controlId) const; // -1 for none
    int textWriteCount(HWND dialog, int controlId) const; // SetDlgItemTextA calls
    // Called on every SetDlgItemTextA with the text written, so that a host
    // can show texts that are replaced again within the same step.
    using TextWriteObserver = void (*)(void* context, HWND dialog, int controlId, const char* text);
    void setTextWriteObserver(TextWriteObserver observer, void* context);

    // ---- Keyboard ----
    void setKeyDown(int virtualKey, bool down);

    // ---- Render window and canvas ----
    HWND createRenderWindow(int width, int height);
    void destroyRenderWindow(HWND window);
    const std::vector<DrawCall>& drawCalls() const;
    void clearDrawCalls();
    // State of a drawing context as the autopilot left it.
    COLORREF textColor(HDC dc) const;
    COLORREF backgroundColor(HDC dc) const;
    int backgroundMode(HDC dc) const;
    HGDIOBJ selectedPen(HDC dc) const;
    int liveDrawingContexts() const; // obtained and not yet released
    int livePens() const;            // created and not yet deleted
    // Style and colour of a pen that is still alive.
    bool penInfo(HGDIOBJ pen, int& style, int& width, COLORREF& color) const;

    // ---- WindowsBackend ----
    LRESULT sendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) override;
    UINT getDlgItemText(HWND dlg, int id, LPSTR text, int cchMax) override;
    BOOL setDlgItemText(HWND dlg, int id, LPCSTR text) override;
    SHORT keyState(int vkey) override;
    HDC getDC(HWND wnd) override;
    int releaseDC(HWND wnd, HDC dc) override;
    HPEN createPen(int style, int width, COLORREF color) override;
    HGDIOBJ selectObject(HDC dc, HGDIOBJ obj) override;
    BOOL deleteObject(HGDIOBJ obj) override;
    HGDIOBJ stockObject(int i) override;
    COLORREF setTextColor(HDC dc, COLORREF c) override;
    COLORREF setBkColor(HDC dc, COLORREF c) override;
    int setBkMode(HDC dc, int mode) override;
    BOOL arc(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    BOOL moveToEx(HDC dc, int x, int y, LPPOINT prev) override;
    BOOL lineTo(HDC dc, int x, int y) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
