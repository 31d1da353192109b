// Status reporting: the slot's colour status box, its three outcome texts and the
// recorded state.
//
//   state  colours (text, back)  box text                        recorded  run state  state / code / message texts
//   -1     0x0000FF 0x000000     unchanged                       -1        -          code / "" / ""
//    0     0x000000 0x0000FF     slot*code, or slot*code*tag     0         4          "Error" / code / message
//    1     0x000000 0x00FF00     code                            1         4          "Pass" / "" / ""
//    2     0x000000 0x00FFFF     slot*code                       2         -          code / "" / ""
//    3     nothing
//    4     0x000000 0xFFFFFF     slot (progress 0)               4         -          code / "" / ""
//    5     0xFFFFFF 0xFF6400     slot*code                       4         -          code / "" / ""
//    6     0xFFFFFF 0xFF6400     slot*code                       0         -          code / "" / ""
//    7     0x000000 0x00A5FF     code                            1         4          "Pass" / "" / ""
//
// The code is shown through FormatErrorCode ("0x%03X" of an error code, 0xFFF for
// one missing from the table; other texts unchanged). The tag is the part of the
// message from "[F" up to and including the first "]" after it. States outside
// -1..7 change nothing but the font-size request.
#include <string>

#include "device/ErrorCodeTable.h"
#include "platform/ColorEditModel.h"
#include "run/MPWorker.h"
#include "run/RunState.h"

namespace {

std::string StatusTag(const std::string& message) {
  const size_t start = message.find("[F");
  if (start == std::string::npos) return {};
  const size_t end = message.find(']', start);
  if (end == std::string::npos) return {};
  return message.substr(start, end - start + 1);
}

// "*" and the note after the box's text, black on `back`.
void AppendNote(plat::ColorEditModel* box, const std::string& note, plat::ColorRef back) {
  if (!box) return;
  box->SetTextSize(18, 9);
  box->SetStatusColors(0x000000, back);
  box->AppendPiece(note);
  box->Invalidate();
}

}  // namespace

void CMPWorker::ReportStatus(const StatusReport& report) {
  plat::ColorEditModel* box = m_pStatusBox;
  if (box) box->SetTextSize(20, 10);
  const std::string code = FormatErrorCode(report.code);

  struct Look {
    plat::ColorRef text, back;
  };
  auto paint = [&](Look look, const std::string* text, const std::string* piece) {
    if (!box) return;
    box->SetStatusColors(look.text, look.back);
    if (text) box->SetText(*text);
    if (piece) box->AppendPiece(*piece);
    box->Invalidate();
  };
  auto texts = [&](const std::string& state, const std::string& errorCode, const std::string& message) {
    if (!box) return;
    box->SetStateText(state);
    box->SetErrorCodeText(errorCode);
    box->SetErrorMessageText(message);
  };
  auto record = [&](int status, bool runStateDone) {
    m_Status = status;
    g_SlotState.Set(m_SlotNo, status);
    if (runStateDone) SetRunState(4);
  };

  switch (report.state) {
    case -1:
      paint({0x0000FF, 0x000000}, nullptr, nullptr);
      record(-1, false);
      texts(code, "", "");
      break;
    case 0: {
      const std::string tag = StatusTag(report.message);
      const std::string piece = tag.empty() ? code : code + "*" + tag;
      paint({0x000000, 0x0000FF}, &m_SlotText, &piece);
      record(0, true);
      texts("Error", code, report.message);
      break;
    }
    case 1:
    case 7:
      paint(report.state == 1 ? Look{0x000000, 0x00FF00} : Look{0x000000, 0x00A5FF}, &code, nullptr);
      record(1, true);
      texts("Pass", "", "");
      break;
    case 2: {
      const std::string text = m_SlotText + "*" + code;
      paint({0x000000, 0x00FFFF}, &text, nullptr);
      record(2, false);
      texts(code, "", "");
      break;
    }
    case 4:
      paint({0x000000, 0xFFFFFF}, &m_SlotText, nullptr);
      SetProgress(0);
      record(4, false);
      texts(code, "", "");
      break;
    case 5:
    case 6:
      paint({0xFFFFFF, 0xFF6400}, &m_SlotText, &code);
      record(report.state == 5 ? 4 : 0, false);
      texts(code, "", "");
      break;
    default: break;
  }
}

void CMPWorker::AppendStatusText(const std::string& note) { AppendNote(m_pStatusBox, note, 0x0000FF); }

void CMPWorker::AppendStatusTextGreen(const std::string& note) { AppendNote(m_pStatusBox, note, 0x00FF00); }
