// Entry of every window's page in the desktop app: the page's style sheet, then the engine,
// the desktop Platform, the interface and the context-menu rule (screens/app/page.ts).
import './styles/app.css';
import { desktopPlatform } from './platform/desktopPlatform.ts';
import { startPage } from './screens/app/page.ts';

void startPage(desktopPlatform);
