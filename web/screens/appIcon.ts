// The application's icon for pages: the 96 × 96 PNG with an alpha channel that
// app-config/icons/make_icons.py draws, built into the bundle as a data: URL, so the print
// page and the share image draw it without a request.
import icon from '../../app-config/icons/96x96.png?inline';

export const appIcon: string = icon;
