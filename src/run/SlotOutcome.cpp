/*
 * Builds the outcome record of a slot's test and turns it into the forms that are shown. Pass,
 * Fail and Idle set the fields that belong to their result; Shown, VerdictWord and DialogTexts
 * choose by result alone and treat any value but pass and fail as idle.
 */
#include "run/SlotOutcome.h"

#include <utility>

#include "device/ErrorCodeTable.h"

// A pass or idle record puts its display text in the report's code field; only a failure fills the
// message.
StatusReport SlotOutcome::Shown() const {
  switch (result) {
    case kSlotResultPass: return {secondForm ? 7 : 1, text, ""};
    case kSlotResultFail: return {0, code, message};
    default: return {4, text, ""};
  }
}

SlotOutcome SlotOutcome::Pass(std::string passText, bool secondForm) {
  SlotOutcome o;
  o.result = kSlotResultPass;
  o.code = kPassCode;
  o.text = std::move(passText);
  o.secondForm = secondForm;
  o.tested = true;
  return o;
}

SlotOutcome SlotOutcome::Fail(std::string code, std::string message) {
  SlotOutcome o;
  o.result = kSlotResultFail;
  o.code = std::move(code);
  o.message = std::move(message);
  o.tested = true;
  return o;
}

// tested keeps its default of false, so the slot does not count as tested.
SlotOutcome SlotOutcome::Idle(std::string code, std::string shown) {
  SlotOutcome o;
  o.result = kSlotResultIdle;
  o.code = std::move(code);
  o.text = std::move(shown);
  return o;
}

const char* VerdictWord(const SlotOutcome& outcome) {
  switch (outcome.result) {
    case kSlotResultPass: return "pass";
    case kSlotResultFail: return "fail";
    default: return "idle";
  }
}

OutcomeTexts DialogTexts(const SlotOutcome& outcome) {
  switch (outcome.result) {
    case kSlotResultPass: return {"Pass", "", ""};
    case kSlotResultFail: return {"Error", FormatErrorCode(outcome.code), outcome.message};
    default: return {FormatErrorCode(outcome.text), "", ""};
  }
}
