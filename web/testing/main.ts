// Entry of the test build's page (the app's page as the rig serves it at /testing/app.html):
// the real start-up over the test Platform. With "pages=stub" in the address, stand-in pages
// fill the shell's routes that have no page yet.
import '../styles/app.css';
import { startPage } from '../screens/app/page.ts';
import { addStubShellPages } from '../screens/shell/testing/stubPages.tsx';
import { testPlatform } from './platform.ts';

if (new URLSearchParams(location.search).get('pages') === 'stub') addStubShellPages();
void startPage(testPlatform);
