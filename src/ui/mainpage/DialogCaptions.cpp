/*
 * Looks up captions in the language file and puts them on dialog controls: ApplyCaptions fetches
 * each text through DialogCaption and picks the setter by the control's runtime type.
 */
#include "ui/mainpage/DialogCaptions.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Profile.h"

namespace mainpage {

std::string DialogCaption(const std::string& section, const std::string& key) {
  return TrimText(plat::GetProfileString(section, key, "", GetLanguageFilePath(), kCaptionReadChars));
}

void ApplyCaptions(const std::string& section, std::initializer_list<CaptionKey> captions) {
  for (const CaptionKey& c : captions) {
    const std::string caption = DialogCaption(section, c.key);
    // Decoded with the system's local 8-bit encoding, not as the UTF-8 that QString::fromStdString
    // expects.
    const QString text = QString::fromLocal8Bit(caption.data(), static_cast<qsizetype>(caption.size()));
    // A cast gives null for another widget type or a null control, so such an entry is skipped.
    if (auto* button = qobject_cast<QAbstractButton*>(c.control)) button->setText(text);
    if (auto* label = qobject_cast<QLabel*>(c.control)) label->setText(text);
    if (auto* box = qobject_cast<QGroupBox*>(c.control)) box->setTitle(text);
  }
}

}  // namespace mainpage
