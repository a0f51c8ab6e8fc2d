// Changing the user's photo: a picture from the file chooser, encoded and uploaded.
import { api } from '../../sync/client.ts';
import { showToast } from '../../ui/toast.tsx';
import { updateCachedUser } from '../cachedUser.ts';
import { avatarErrorMessage, encodeAvatar } from './encode.ts';
import { pickImageFile } from './pickImageFile.ts';

/**
 * Asks for a picture and makes it the user's avatar; nothing when none is chosen. A picture
 * that cannot be used and a refusal of the server each show their error toast.
 */
export async function changePhoto(): Promise<void> {
  const file = await pickImageFile();
  if (!file) return;
  try {
    const { avatarUrl } = await api.setAvatar(await encodeAvatar(file));
    updateCachedUser({ avatarUrl });
  } catch (failure) {
    showToast.error(avatarErrorMessage(failure));
  }
}
