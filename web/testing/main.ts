// Entry of the test build's page (the app's page as the rig serves it at /testing/app.html):
// the real start-up over the test Platform.
import '../styles/app.css';
import { startPage } from '../screens/app/page.ts';
import { testPlatform } from './platform.ts';

void startPage(testPlatform);
