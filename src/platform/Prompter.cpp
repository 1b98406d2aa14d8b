#include "platform/Prompter.h"

namespace pellavo {

QString ApplicationTitle() {
    return QStringLiteral("Pellavo");
}

TMsgButton CancellingButton(const TMsgButtons& buttons) {
    for (TMsgButton b : {TMsgButton::Cancel, TMsgButton::No, TMsgButton::Abort})
        for (TMsgButton offered : buttons)
            if (offered == b)
                return b;
    return buttons.empty() ? TMsgButton::OK : buttons.front();
}

std::vector<TFileFilter> ParseFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    std::vector<TFileFilter> filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

} // namespace pellavo
