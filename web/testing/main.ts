// Entry of the test build's page (the app's page as the rig serves it at /testing/app.html):
// the real start-up over the test Platform. With "pages=stub" in the address, stand-in pages
// fill the shell's routes that have no page yet; with "pages=sheetActions" the sheet actions'
// test page is the sheet's route and stand-ins fill the rest.
import '../styles/app.css';
import { startPage } from '../screens/app/page.ts';
import { addSheetActionsTestPage } from '../screens/sheet/actions/testing/actionsTestPage.tsx';
import { addStubShellPages } from '../screens/shell/testing/stubPages.tsx';
import { testPlatform } from './platform.ts';

const pages = new URLSearchParams(location.search).get('pages');
if (pages === 'sheetActions') addSheetActionsTestPage();
if (pages === 'stub' || pages === 'sheetActions') addStubShellPages();
void startPage(testPlatform);
