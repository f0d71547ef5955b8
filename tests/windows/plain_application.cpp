// The application's view for the cross-built host executable: a plain window that counts as
// drawn at once. The engine itself is built for Windows elsewhere.
#include "application_view.h"

namespace {

struct PlainView : HostView {
    HWND handle = nullptr;

    PlainView(int width, int height)
    {
        handle = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    ~PlainView() override
    {
        if (IsWindow(handle))
            DestroyWindow(handle);
    }
    HWND window() const override { return handle; }
    void onNextFrame(std::function<void()> done) override { done(); }
};

} // namespace

std::unique_ptr<HostView> makeApplicationView(const std::vector<std::string> &, int width, int height)
{
    return std::make_unique<PlainView>(width, height);
}

void resyncEngineOutput() {}
