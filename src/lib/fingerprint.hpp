// The device owner's check: a fingerprint verified by fprintd (net.reactivated.Fprint on
// the system bus) while a small modal prompt, transient for the calling window, asks for
// it. Only messages from the current owner of fprintd's name count.
#pragma once

#include "shell/one_shot.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace vorlin::shell {
class Shell;
struct DialogAnswers;
}  // namespace vorlin::shell

namespace vorlin::host {

inline constexpr std::string_view kFprintName = "net.reactivated.Fprint";
inline constexpr std::string_view kPromptStart = "Touch the fingerprint reader to ";
inline constexpr std::string_view kTryAgain = "Try again";

// Whether the check can run: fprintd has a default device and the user has enrolled a
// finger on it. Asked afresh each time; blocks (a worker of the blocking pool only).
bool fingerprint_available();

// What one VerifyStatus signal means for the check.
enum class VerifyStep {
  Passed,
  Failed,
  TryAgain,  // a retry status: the prompt says "Try again" and the check goes on
  Waiting,   // any other status that is not final
};
VerifyStep verify_step(std::string_view status, bool done);

// The prompt's text for a reason: always shown as plain text, never as markup (a reason
// may hold a shared sheet's title that someone else typed).
std::string fingerprint_prompt(std::string_view reason);

// On the main thread: claims fprintd's default device for the user, starts verifying any
// finger and shows the prompt, transient for the window labelled `window` (when it is
// still there). `done` receives whether the owner passed: a match passes; no match, any
// other final status, Cancel, a closed prompt or a refused step fail; the verification is
// stopped and the device released before the answer is sent. fprintd leaving the bus
// during the check drops `done` unsent. `stand_in` (test mode) sees the prompt and may
// press Cancel.
void start_fingerprint_check(shell::Shell* shell, const std::string& window, std::string reason,
                             shell::OneShot<bool>::Sender done,
                             std::shared_ptr<shell::DialogAnswers> stand_in);

}  // namespace vorlin::host
