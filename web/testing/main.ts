// Entry of the test build's page (app.html): the real start-up over the test Platform.
import '../styles/app.css';
import { startPage } from '../screens/app/page.ts';
import { testPlatform } from './platform.ts';

void startPage(testPlatform);
