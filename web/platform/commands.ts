// Typed wrappers of the host's native commands that this build answers.
import { invoke } from "./bridge.ts";

/** The computer's name as the user set it. */
export function deviceName(): Promise<string> {
  return invoke<string>("device_name");
}

/** Opens the desktop's notification settings when the desktop has a tool for that. */
export function openNotificationSettings(): Promise<void> {
  return invoke<void>("open_notification_settings");
}

/** Registers for push notifications (the Linux host has no push service and does nothing). */
export function pushRegister(): Promise<void> {
  return invoke<void>("push_register");
}
