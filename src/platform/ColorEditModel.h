// The state of one colour status box: the text that the box shows, the colours it
// paints the text in, the outcome of the slot's last run (state word, error code,
// error message) and the requested font size.
//
// Worker threads write it while the UI thread paints it, so every member is
// guarded by one mutex: setters may be called from any thread, getters return
// copies. After each change the observer is told (on the writer's thread); the
// status box widget uses it to post a repaint to the UI thread. No GUI code lives
// here, so the engine can hold a pointer to a model without seeing the GUI.
//
// Colours are COLORREF values, 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

using ColorRef = uint32_t;

// The settings file and section that hold the status box's font size.
inline constexpr const char* kColorEditSettingsFile = ".\\Configuration\\System\\MPToolSetting.ini";
inline constexpr const char* kColorEditSection = "General Info";

struct ColorEditFontSize {
  int height = 20;
  int width = 9;
  bool operator==(const ColorEditFontSize&) const = default;
};

// The font size a new box starts with, from the values `ColorEditTextH` and
// `ColorEditTextW` read (defaults 20 and 9): a value of 0 is replaced by 20 or 9.
ColorEditFontSize InitialColorEditFontSize(int iniHeight, int iniWidth);

// Whether a size request (height, width) is taken, given the values read from the
// settings file: only when `ColorEditTextH` reads 0 and `ColorEditTextW` does not,
// or when the request is exactly 50 by 50.
bool ColorEditTextSizeApplies(int iniHeight, int iniWidth, int height, int width);

// The size cap of eight-slot stations of kind 2 (RDT result, CSB, 0MB): a height
// above 17 becomes 15, a width above 7 becomes 6. Other stations keep the size.
ColorEditFontSize CapColorEditFontSize(ColorEditFontSize size, int slotNumber, int testStation);

// The lines the box shows for `text`: the pieces between `*`, at most `lineSlots`
// of them (25 when the station has eight slots, else 9), ending at the first empty
// piece. A text without `*` is one line, even when empty.
int ColorEditLineSlots(int slotNumber);
std::vector<std::string> SplitColorEditLines(const std::string& text, int lineSlots);

class ColorEditModel {
 public:
  using Observer = std::function<void()>;

  // A consistent copy of everything the box paints.
  struct Snapshot {
    std::string text;
    ColorRef statusTextColor = 0;
    ColorRef statusBackColor = 0;
    ColorEditFontSize fontSize;
  };

  // Reads `ColorEditTextH` and `ColorEditTextW` for the starting font size.
  ColorEditModel();
  ~ColorEditModel();
  ColorEditModel(const ColorEditModel&) = delete;
  ColorEditModel& operator=(const ColorEditModel&) = delete;

  // The shown text; pieces separated by `*` are shown on lines of their own.
  void SetText(const std::string& text);
  std::string GetText() const;
  // In one step: the current text with trailing blanks removed, then "*", then `piece`.
  void AppendPiece(const std::string& piece);
  // In one step: the shown text's ending `ending` becomes `replacement`, only while
  // the text ends so, so a text another thread sets at the same time is never
  // overwritten. True when it was replaced.
  bool ReplaceTextEnd(const std::string& ending, const std::string& replacement);

  void SetStatusColors(ColorRef textColor, ColorRef backColor);
  ColorRef GetStatusTextColor() const;
  ColorRef GetStatusBackColor() const;

  // Font size request; see ColorEditTextSizeApplies. Reads the settings file.
  void SetTextSize(int height, int width);
  ColorEditFontSize GetFontSize() const;
  // Applies CapColorEditFontSize to the stored size for good (the painter calls it).
  void CapFontSize(int slotNumber, int testStation);

  // Outcome of the slot's last run, kept for the main page; the box never reads them.
  void SetStateText(const std::string& text);
  std::string GetStateText() const;
  void SetErrorCodeText(const std::string& text);
  std::string GetErrorCodeText() const;
  void SetErrorMessageText(const std::string& text);
  std::string GetErrorMessageText() const;

  Snapshot GetSnapshot() const;

  // Tells the observer without changing anything (a caller's "repaint now").
  void Invalidate();

  // Installs (or, with an empty function, removes) the one observer. Called on the
  // writer's thread after each change, outside the state lock, so it may read the
  // model. Once SetObserver returns, the previous observer is not running and will
  // not be called again.
  void SetObserver(Observer observer);

 private:
  void Notify();

  mutable std::mutex mutex_;
  std::string text_;
  ColorRef statusTextColor_ = 0;
  ColorRef statusBackColor_ = 0xFFFFFF;
  ColorEditFontSize fontSize_;
  std::string stateText_;
  std::string errorCodeText_;
  std::string errorMessageText_;

  std::mutex observerMutex_;
  Observer observer_;
};

}  // namespace plat
