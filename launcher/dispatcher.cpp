/*
 * Opens a management screen by name: a fixed table maps each name to its factory, and the chosen
 * screen is created and its exec() run inside ScreenFrame::trapErrors.
 */
#include "launcher/dispatcher.h"

#include "manage/screenframe.h"
#include "manage/screens.h"

namespace keldan {

void OpenScreen(core::Session& session, const QString& name)
{
    using Factory = std::unique_ptr<ScreenFrame> (*)(core::Session&);
    struct Entry {
        const char* name;
        Factory create;
    };
    static const Entry screens[] = {
        {"Password", createScreen_frmPassword},
        {"PgmMng", createScreen_frmPgmMng},
        {"PwMng", createScreen_frmPwMng},
        {"PgmGrant", createScreen_frmPgmGrant},
    };
    for (const Entry& entry : screens) {
        if (name != QLatin1String(entry.name))
            continue;
        ScreenFrame::trapErrors([&] {
            std::unique_ptr<ScreenFrame> screen = entry.create(session);
            screen->exec();
        });
        // Names match case-sensitively; an unknown name falls through the loop and opens nothing.
        return;
    }
}

} // namespace keldan
