// The Google profile picture of a Google sign-in, taken over as the avatar.
import { api } from '../../sync/client.ts';
import { syncPlatform } from '../../sync/platform-contract.ts';
import { getSignInHints } from '../signin/hints.ts';
import { encodeAvatar } from './encode.ts';

/** Google's picture-address suffix of a 512-pixel square crop. */
export const googlePictureSuffix = '=s512-c';

/** The picture's address at 512 pixels: a size suffix ("=s96", "=s96-c") replaced, else added. */
export function googlePictureAddress(picture: string): string {
  const sized = /=s\d+(?:-c)?$/.exec(picture);
  return (sized ? picture.slice(0, sized.index) : picture) + googlePictureSuffix;
}

/**
 * Downloads the sign-in hints' picture, makes it the avatar and answers its address; none
 * without a picture or when the download answers an error status. Other failures (the
 * download, the encoding, the upload) come as they are.
 */
export async function importGooglePicture(): Promise<string | null> {
  const picture = getSignInHints().picture;
  if (!picture) return null;
  const answer = await syncPlatform().send(googlePictureAddress(picture), { method: 'GET', headers: {} });
  if (answer.status < 200 || answer.status > 299) return null;
  const file = new Blob([await answer.arrayBuffer()], { type: answer.headers.get('Content-Type') ?? '' });
  const { avatarUrl } = await api.setAvatar(await encodeAvatar(file));
  return avatarUrl;
}
