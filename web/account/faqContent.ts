// The questions and answers of the support page. Answers are written in a small markup: blocks are
// separated by blank lines; a block whose lines start with "- " is a bulleted list, with "1. " a numbered
// list, else a paragraph. In a line, **bold** marks the names of pages, buttons, menus, tabs and badges,
// `code` file patterns and function names, and _word_ one emphasised word.

export type FaqCategoryName =
  'Getting Started' | 'Trading Accounts' | 'Trade' | 'Orvantelix' | 'AutoTrading' | 'Sarnevolt' | 'Settings';

export interface FaqSource {
  question: string;
  answer: string;
}

export const faqSources: readonly (readonly [FaqCategoryName, readonly FaqSource[]])[] = [
  [
    'Getting Started',
    [
      {
        question: 'How do I create a Orvantelix account?',
        answer: `On the sign-in screen choose **Sign up**, then:

1. Pick a username; its availability is checked while you type.
2. Enter your e-mail address and a password.
3. Accept the terms where you are asked to.
4. Submit the form with **Sign up**.
5. Open the activation link from the e-mail we send you in your browser.
6. Come back to the app and sign in with your e-mail and password.`,
      },
      {
        question: 'How do I sign in or recover access?',
        answer: `Sign in with the e-mail address and password you registered with.

If you forgot your password, choose **Forgot password** on the sign-in screen: we e-mail you a code with which you set a new password.`,
      },
      {
        question: 'What can I do in the app after I sign in?',
        answer: `The sidebar leads to each area:

- **Dashboard**: markets and your account at a glance.
- **Trade**: charts, orders and positions of your Alpaca account.
- **Orvantelix**: the Python workspace where you write, test and compile strategies.
- **AutoTrading**: the forward runs on this computer.
- **Sarnevolt**: cloud runners whose jobs go on while your computer is off.
- **App Updates**: release notes of the app.
- **Trading Accounts**: your Alpaca connection.
- **Settings**: your profile, password and account deletion.
- **Support**: this FAQ and **Contact Us**.`,
      },
      {
        question: 'Which broker can I use for trading?',
        answer: `Alpaca only, with paper and live accounts. No other broker can be connected.`,
      },
      {
        question: 'How do I connect Alpaca so I can trade?',
        answer: `Open **Trading Accounts** (not **Settings**) and choose **Connect Alpaca Account**: you sign in at Alpaca in your browser and the account is added to the list. Accounts held by an API key pair come with an imported configuration file; the page has no control that adds a key pair.

You can connect several accounts and choose one of them as the active one.`,
      },
      {
        question: 'What is the difference between Trading Accounts and Settings?',
        answer: `**Trading Accounts** holds only your Alpaca connections.

**Settings** holds your user profile: your avatar, **Edit Profile** for your name and username, your password and deleting your login. Your e-mail address is shown there but cannot be changed.

See the Settings and Trading Accounts categories for more.`,
      },
      {
        question: 'Can I use Orvantelix on my phone or only on a computer?',
        answer: `Orvantelix is a desktop application; there is no mobile app. In a web browser some features are limited.`,
      },
      {
        question: 'What are App Updates and Support for?',
        answer: `**App Updates** lists the release notes by version: each release expands, mandatory updates carry a **Mandatory** badge, and download links are offered where a release has one.

**Support** has the **FAQ** and **Contact Us** tabs. You can open it before signing in from the **Help** menu.`,
      },
    ],
  ],
  [
    'Trading Accounts',
    [
      {
        question: 'What is Trading Accounts for, and where do I open it?',
        answer: `It is the page for connecting and managing your Alpaca access; open it from the sidebar. It is not **Settings**, which holds your user profile.`,
      },
      {
        question: 'Which broker can I add on this page?',
        answer: `Only Alpaca. Over time you can add several Alpaca accounts, for example a paper and a live one.`,
      },
      {
        question: 'How do I connect Alpaca?',
        answer: `1. Choose **Connect Alpaca Account**.
2. Choose **Paper only** or **Live only** and give the account a name.
3. Confirm the disclosure checkbox.
4. Finish the Alpaca sign-in in your browser or in the separate window that opens.

You enter no API keys in this flow.`,
      },
      {
        question: 'What happens to my saved accounts when I start a new Alpaca OAuth connection?',
        answer: `Alpaca allows one sign-in connection for the app at a time: a new connection removes the earlier OAuth accounts from the list. Accounts held by API keys stay.`,
      },
      {
        question: 'What does ACTIVE mean, and how do I switch accounts?',
        answer: `The **ACTIVE** account is the one that **Trade**, the symbol lists, orders, local bulk forward runs and cloud bulk forward runs use.

Press **ACTIVATE** on another row to switch, best before you start a new batch.`,
      },
      {
        question: 'What does the accounts table show?',
        answer: `Each row shows whether the account is active, its account number, name, currency, **PAPER** or **LIVE**, buying power, cash, account status, crypto status and whether trading is blocked.

**Refresh** on a row reloads its balances and status.`,
      },
      {
        question: 'What do Details, Edit, and Delete do?',
        answer: `- **Details** shows a summary of the account, with live data for API-key accounts.
- **Edit** changes the display name and, for API-key accounts, the keys, which are checked again.
- **Delete** removes the saved connection; the account at the broker is not closed.`,
      },
    ],
  ],
  [
    'Trade',
    [
      {
        question: 'What do I need to open Trade, and what if I have no broker connected?',
        answer: `**Trade** needs at least one saved Alpaca account. Without one it shows a full-screen message with a link to **Trading Accounts**.`,
      },
      {
        question: 'What are the three tabs in the Symbols sidebar?',
        answer: `**Equity** lists stocks, **Crypto** lists pairs such as \`BTC/USD\`, and **Watchlist** holds your starred symbols. The sidebar collapses to a narrow strip.`,
      },
      {
        question: 'How do I pick a symbol, use the watchlist, and open charts?',
        answer: `A click on a symbol loads it into the active chart tab. The search field filters the list, and the star adds a symbol to the watchlist or removes it.

Several chart tabs can be open; drag them to reorder.`,
      },
      {
        question: 'What can I do on the chart itself?',
        answer: `The candlestick chart shows a price summary above it. Scroll back to load more history, use the toolbar for indicators and timeframes, and see markers for your open orders and positions.`,
      },
      {
        question: 'What is the Trade panel on the right of the chart?',
        answer: `The collapsible right sidebar **Trade** places orders for the active tab's symbol: side, order type, quantity or notional in USD, time in force, and limit and stop prices.

Symbols with a slash follow the crypto rules, all others the equity rules. You may have to accept a disclaimer before your first order.`,
      },
      {
        question: 'What is the Trade Manager below the chart?',
        answer: `The collapsible lower section has three tabs:

- **Open Trades**: positions and working orders.
- **History**: closed orders, page by page.
- **Logs**: the messages of a chart forward run, which you can clear; bulk runs are watched on **AutoTrading**.

When credentials are missing, the section explains it.`,
      },
      {
        question: 'I have several Alpaca accounts—which one does Trade use?',
        answer: `The account marked **ACTIVE** on **Trading Accounts**. **ACTIVATE** on another row switches quotes, orders and the **Trade Manager** to that account.`,
      },
      {
        question: 'Can I resize the chart area versus the Trade Manager?',
        answer: `Yes: drag the horizontal handle, or use the Up and Down arrow keys on it. The split is remembered.`,
      },
      {
        question: 'How do I attach and run a Orvantelix algo on a chart?',
        answer: `You need the desktop app, a workspace folder and a compiled \`*.morvex.json\` bundle.

1. Open the toolbar's **Algos** menu and choose the bundle.
2. Set the forward-test parameters, and optionally the timer and fundamentals paths.
3. Make sure the chart shows a real symbol, then start.

The chips on the toolbar restart or remove a run. Watch runs on **AutoTrading** and under **Logs**.`,
      },
      {
        question: 'What are Fundamentals on the Trade chart?',
        answer: `The **Fundamentals** button on equity charts opens statements, earnings and related views. You can choose another symbol, pin fields to a strip on the chart, and pass fundamentals paths to a chart forward run.`,
      },
    ],
  ],
  [
    'Orvantelix',
    [
      {
        question: 'What is Orvantelix?',
        answer: `The place to write and run Python, opened from the sidebar. **Files** are on the left, the editor with **Run**, **Test** and **Compile** in the centre, **Output** below it and **Tools & Resources** on the right.`,
      },
      {
        question: 'Is Orvantelix the same in a web browser as in the desktop app?',
        answer: `No. The desktop app is needed for a local workspace folder, showing it in the file manager, installing packages and other native actions. In a browser these parts are limited or missing.`,
      },
      {
        question: 'How do the Files sidebar and workspace folder work?',
        answer: `Choose the workspace folder first; adding files may be disabled until then. The **Local Workspace Folder** menu offers:

- **Save to New Folder…**: saves the workspace into an empty folder.
- **Pick a Workspace Folder…**: loads the \`.py\` files of a folder, with one level of subfolders.
- **Show in File Explorer**: desktop app only.

Unsaved work must be saved to a folder before another folder is loaded.`,
      },
      {
        question: 'What do Run, Test, and Compile do?',
        answer: `- **Run** runs the workspace as a script; a run disclaimer is shown once, and the **Code Editor** and **Test Results** views show the outcome.
- **Test** opens the backtest dialog with optimisation, genetic optimisation and fundamentals.
- **Compile**, offered when \`on_init\`, \`on_bar\` and \`on_finish\` are defined, builds a runnable bundle for a chart forward run.

Bulk forward runs belong to **AutoTrading** and **Sarnevolt**.`,
      },
      {
        question: 'How do I read Output and charts, and resize the panel?',
        answer: `**Output** shows prints and errors. Matplotlib figures are captured when the run ends; Plotly figures need \`fig.show()\`.

Drag the handle (or use Up and Down on it) to resize; a click on the header collapses **Output**.`,
      },
      {
        question: 'Can I split code across files, add packages, or import and export files?',
        answer: `Yes. The workspace files import each other on **Run**. The **Packages** menu adds and removes PyPI packages. The **File** menu imports \`.py\` files, offers **Save As** and exports a workspace snapshot.`,
      },
      {
        question: 'Where is the documentation, and will the app warn me before I leave Orvantelix?',
        answer: `The searchable documentation is in **Tools & Resources**, next to the **Orvantelix AI** tab.

When you leave the page with unsaved changes, the app asks you to confirm.`,
      },
      {
        question: 'What is Orvantelix AI?',
        answer: `The assistant tab in **Tools & Resources**. A workspace folder must be selected; **Connect model** saves an API key and picks the provider and model. Typing @ in the message box refers to workspace files, and the mode dropdown sits in the composer.

It is separate from runs and trading.`,
      },
      {
        question: 'What are Chat, Plan, Agent, Auto, and Thinking in Orvantelix AI?',
        answer: `- **Chat** gives advice only.
- **Plan** gives a plan without edits.
- **Agent** proposes create and edit actions, shown as changed lines with **Accept** and **Undo**.
- **Auto** (Agent only; **Auto-continue agent turns** in **Connect model**) sends follow-up turns until no file action is proposed, **Stop** is clicked, edits wait for **Accept** or eight turns are reached.
- **Thinking** is extended thinking for Anthropic models that support it.

**Stop** ends the agent after the turn under way.`,
      },
      {
        question: 'What editor tools are available in the Code Editor?',
        answer: `Syntax highlighting, **Format Document**, find and replace, undo and redo, the theme and font size, and clearing **Output**.`,
      },
    ],
  ],
  [
    'AutoTrading',
    [
      {
        question: 'What is AutoTrading?',
        answer: `A page that watches the runs on the local engine: the one global bulk forward job and every active chart forward run (the same symbol on two tabs gives two rows). Its times update about every second.`,
      },
      {
        question: 'How is AutoTrading different from Trade?',
        answer: `Chart runs are started and stopped on **Trade**; **AutoTrading** gives the overview. **Open chart** jumps to the tab, and **New Bulk Run** starts a bulk batch, which is watched on its card rather than under **Trade Manager** **Logs**.`,
      },
      {
        question: 'How do I start a forward run on a chart?',
        answer: `1. Write a strategy with \`on_init\`, \`on_bar\` and \`on_finish\`.
2. **Compile** it to a \`.morvex.json\` bundle.
3. Show a real symbol on the chart.
4. Choose the bundle from the **Algos** menu.
5. Set the forward-test parameters and start.

The run's status shows on the toolbar chip and on **AutoTrading**; its output under **Logs**.`,
      },
      {
        question: 'What do I need before starting a local bulk run?',
        answer: `The desktop app, an **ACTIVE** Alpaca account, a compiled bundle and the local \`py-core\` engine running. Paper or live follows the **ACTIVE** account.`,
      },
      {
        question: 'How do I configure and start a bulk forward batch?',
        answer: `The **New Bulk Run** dialog has three tabs:

- **Algorithm**: the bundle and its inputs.
- **Targets**: **All Stocks**, **All Crypto** or **Selected Stocks & Crypto**.
- **Schedule**: the period in minutes, the timeframe and the timer interval in milliseconds.

The batch uses the **ACTIVE** account. **New Bulk Run** is hidden while a job runs, and large universes need a longer period.`,
      },
      {
        question: 'What does the bulk forward card show?',
        answer: `Its state (running, pending resume, or stopped but saved), the **Details** and **Logs** tabs, and the actions **Stop**, **Edit** (stops and restarts with the saved script and your changes), **Delete** (removes the saved state) and **Export logs** (CSV).`,
      },
      {
        question: 'What do chart cards on AutoTrading show?',
        answer: `One card per active chart forward run: symbol, timeframe, the **RUNNING** badge and the tab id; expanded, the bundle path, parameters, times, timer interval and any error. **Open chart** jumps to the tab.`,
      },
      {
        question: 'What does Refresh do on AutoTrading?',
        answer: `It reloads the chart tabs from disk and the bulk forward status from the local engine, for when the page looks stale.`,
      },
      {
        question: 'Will my strategies keep running if I close Orvantelix?',
        answer: `Local runs stop with the app or the computer; chart forward runs may be restored when the app reopens. **Sarnevolt** is for jobs that go on. Automated orders use the **ACTIVE** account.`,
      },
    ],
  ],
  [
    'Sarnevolt',
    [
      {
        question: 'What is Sarnevolt?',
        answer: `The page of cloud runners tied to your account: remote Python engines, each running one bulk forward job at a time while your workstation may be off. Chart forward runs are not listed there.`,
      },
      {
        question: 'Why do I see "No cloud runners" or a provisioning message?',
        answer: `**No cloud runners** means no runner is assigned to your account yet. The provisioning message means runners are still being registered; it shows how many are ready of how many expected.

**Refresh runners** reloads the list. If it stays empty, support or an administrator can help.`,
      },
      {
        question: 'How is Sarnevolt different from AutoTrading?',
        answer: `- **AutoTrading**: the local engine, with chart runs and one bulk job.
- **Sarnevolt**: remote runners with bulk jobs only, one per runner, which go on after the app is closed.

**New Cloud Bulk Run** shares the targets and schedule of **New Bulk Run**.`,
      },
      {
        question: 'What do I need before starting a cloud bulk run?',
        answer: `A listed runner (not provisioning), an **ACTIVE** Alpaca account and, to pick a \`*.morvex.json\` bundle for a new run, the desktop app. **Edit** reloads the script from the runner. The runner must be idle.`,
      },
      {
        question: 'How do I start or edit a cloud bulk run?',
        answer: `- **New Cloud Bulk Run** when no job runs, with the same three tabs as a local bulk run.
- **Edit** when a job exists: it stops the job and starts a new one with the saved script and your changes.
- **Refresh** for the status.`,
      },
      {
        question: 'Where do I see cloud bulk logs and status?',
        answer: `On the runner's bulk forward card, with **Details** and **Logs**. Logs stream only while the page and the **Logs** tab are open; you can pause, refresh and export them as CSV. They are separate from **Trade Manager** **Logs**.`,
      },
      {
        question: 'How do I stop or remove a cloud bulk job?',
        answer: `**Stop** ends the job; **Delete** clears its saved state on the runner. No new run starts while one runs. It is the same pattern as the local bulk card.`,
      },
      {
        question: 'What are "Add dependencies" and installed packages?',
        answer: `PyPI packages for the runner's own Python environment. Installing needs a stopped job, and the runner restarts after a successful install. **Installed packages** lists them, and they are applied again when the runner starts.`,
      },
      {
        question: 'Does Sarnevolt use my Alpaca account?',
        answer: `Yes: starting or editing a cloud run sends the **ACTIVE** account's broker access (API keys or a refreshed OAuth token). Paper or live follows that account.`,
      },
      {
        question:
          'If I deploy a cloud algo on account A, then connect or switch to account B, what happens to the job on A?',
        answer: `A running cloud job keeps the credentials it received at deployment, in memory only. Activating B does _not_ stop it, while **Edit** and **Resume** send the account that is **ACTIVE** then.

A new OAuth link removes the old OAuth rows, and cloud jobs do not refresh OAuth tokens. Only **Stop** or **Delete** on the runner ends trading on A.`,
      },
      {
        question: 'Who operates the cloud runners?',
        answer: `Hosted runners provisioned for your login; the app loads their addresses and credentials from the service after sign-in. A run's state lives on the runner until it is stopped or deleted. Support or an administrator provides new runners.`,
      },
    ],
  ],
  [
    'Settings',
    [
      {
        question: 'What is Settings for, and how is it different from Trading Accounts?',
        answer: `**Settings** manages your login and profile: avatar, password and account deletion. Linking Alpaca happens only on **Trading Accounts**.`,
      },
      {
        question: 'What can I do on the Settings page?',
        answer: `- **Change Avatar**.
- The **User Profile** card shows your first name, last name, username and e-mail.
- **Edit Profile** changes the names and the username; its availability is checked while you type.

The e-mail address cannot be changed there.`,
      },
      {
        question: 'How does Change Password work?',
        answer: `Enter your current password and the new one twice. The new password needs at least 6 characters, must differ from the current one, and both entries must match. After the change you are signed out.`,
      },
      {
        question: 'What happens if I delete my Orvantelix account from Settings?',
        answer: `**Delete Account** removes your user account for good and signs you out. Your account at Alpaca is not touched.`,
      },
    ],
  ],
];
