/* The Windows demo module: a stand-in for the suite's Windows programs. It
 * reads the login hand-off from the registry, where the platform's
 * settings calls keep the application KELDAN's sections, and shows it in a
 * small window. keldan-demo puts it on the demo share beside the Linux
 * demo module; the launcher starts it through Wine. */
#include <windows.h>

#include <stdio.h>

/* One value to show: the registry section (a subkey of the KELDAN key), the value's name there,
   and the label for the line. */
struct entry {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* label;
};

static const struct entry entries[] = {
    {L"Login", L"CompCD", L"회사"},           {L"Login", L"LoginID", L"사용자"},
    {L"Login", L"LoginName", L"성명"},        {L"Login", L"LoginDept", L"부서"},
    {L"Login", L"SysMag", L"관리자"},         {L"Login", L"ConnDate", L"접속일"},
    {L"DBinfo", L"ExePath", L"시스템"},       {L"DBinfo", L"ServerIP", L"서버"},
    {L"DBinfo", L"Dbname", L"데이터베이스"},  {L"DBinfo", L"UserID", L"DB 사용자"},
    {L"DBinfo", L"Password", L"DB 비밀번호"},
};
/* The number of entries, worked out from the array's size: 11. */
#define COUNT (sizeof entries / sizeof entries[0])

static HFONT font;

/* Fills `value` from HKEY_CURRENT_USER\Software\VB and VBA Program Settings\KELDAN\<section>. A
   missing key or value, or one that is not a string, gives the placeholder text instead. */
static void readValue(const struct entry* e, wchar_t* value, DWORD room)
{
    wchar_t path[128];
    swprintf(path, 128, L"Software\\VB and VBA Program Settings\\KELDAN\\%ls", e->section);
    /* RegGetValueW counts in bytes. With room 512 it may write 511 characters, which is 1022
       bytes, so one character is kept back for the terminator. */
    DWORD size = (room - 1) * sizeof(wchar_t), type = 0;
    value[0] = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path, e->key, RRF_RT_REG_SZ, &type, value, &size) != ERROR_SUCCESS)
        wcscpy(value, L"(없음)");
}

/* Both IDOK (the close button, or Enter through IsDialogMessageW) and IDCANCEL (Escape) destroy
   the window. WM_DESTROY then ends the message loop. */
static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;
    /* The text: one "label<TAB>value" line per value; the password is not shown. */
    static wchar_t text[4096];
    text[0] = 0;
    for (unsigned i = 0; i < COUNT; ++i) {
        wchar_t value[512];
        readValue(&entries[i], value, 512);
        /* Among the keys, only Password starts with 'P'. It is masked only when it holds a value
           other than the placeholder, so a missing password still shows as missing. */
        if (entries[i].key[0] == L'P' && value[0] && wcscmp(value, L"(없음)") != 0)
            wcscpy(value, L"********");
        wchar_t line[700];
        swprintf(line, 700, L"%ls\t%ls\r\n", entries[i].label, value);
        wcscat(text, line);
    }

    wchar_t exe[MAX_PATH], title[MAX_PATH + 32];
    GetModuleFileNameW(NULL, exe, MAX_PATH);
    /* The file name is the part after the last backslash, or the whole path when there is none, so
       the title shows the name the module was started under. */
    const wchar_t* name = wcsrchr(exe, L'\\') ? wcsrchr(exe, L'\\') + 1 : exe;
    swprintf(title, MAX_PATH + 32, L" %ls (Windows)", name);

    /* A negative height asks for a character height of 15 pixels rather than a cell height. */
    font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"NanumGothic");

    WNDCLASSW wc = {0};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"KeldanDemoModule";
    RegisterClassW(&wc);

    /* These are client-area sizes. AdjustWindowRect adds the frame and title bar for the chosen
       style. Without a thick frame or a maximise box, the window cannot be resized. */
    RECT frame = {0, 0, 380, 330};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX, FALSE);
    HWND window = CreateWindowW(wc.lpszClassName, title, WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, NULL,
                                NULL, instance, NULL);
    HWND heading = CreateWindowW(L"STATIC", L"로그인 정보 (레지스트리)", WS_CHILD | WS_VISIBLE, 16, 12, 348, 22, window,
                                 NULL, instance, NULL);
    /* The controls fit a client width of 380: 16 + 348 = 364 for the text, and 284 + 80 = 364 for
       the button, which leaves a 16-pixel margin on each side. */
    HWND values = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text,
                                  WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 16, 40, 348, 236,
                                  window, NULL, instance, NULL);
    /* Tab stops are counted in dialog units, a quarter of the average character width, so 64 puts
       the values about 16 characters in. */
    INT tabs = 64;
    SendMessageW(values, EM_SETTABSTOPS, 1, (LPARAM)&tabs);
    HWND close = CreateWindowW(L"BUTTON", L"닫기", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 284, 288, 80,
                               28, window, (HMENU)IDOK, instance, NULL);
    /* Child controls start with the system font, so each one is given the NanumGothic font. TRUE
       redraws the control at once. */
    HWND controls[] = {heading, values, close};
    for (unsigned i = 0; i < 3; ++i)
        SendMessageW(controls[i], WM_SETFONT, (WPARAM)font, TRUE);

    ShowWindow(window, show);
    UpdateWindow(window);
    SetFocus(close);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        /* IsDialogMessageW handles Tab, Enter and Escape for the window's controls. Enter and
           Escape arrive at windowProc as IDOK and IDCANCEL. */
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return 0;
}
