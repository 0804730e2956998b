// The start and offline page: opens the portal named in the query as soon as
// it answers; until then it explains why not, in English and Bengali, and
// tries again by itself.
(function () {
  "use strict";

  // Every portal lives at https://<one label>.orvel.health, with nothing after it.
  var PORTAL = /^https:\/\/[a-z0-9-]+\.orvel\.health$/;
  // A portal on this machine, accepted only for quality checks (qa=1).
  var LOCAL_QA = /^https?:\/\/(127\.0\.0\.1|localhost)(:[0-9]+)?$/;

  // Seconds before the next try; the last value repeats.
  var BACKOFF = [5, 10, 20, 30];
  var BACKOFF_SLOW = [30, 60];

  var BN_DIGITS = "০১২৩৪৫৬৭৮৯";

  var COPY = {
    offline: {
      titleEn: "You’re offline",
      bodyEn: "Orvel needs an internet connection. Check your Wi‑Fi or network cable. " +
        "Orvel reconnects by itself as soon as you are back online.",
      titleBn: "আপনি অফলাইনে আছেন",
      bodyBn: "অর্ভেল ব্যবহার করতে ইন্টারনেট সংযোগ প্রয়োজন। ওয়াই-ফাই বা নেটওয়ার্ক কেবল পরীক্ষা করুন। " +
        "সংযোগ ফিরলেই অর্ভেল নিজে থেকে আবার যুক্ত হবে।"
    },
    unreachable: {
      titleEn: "Orvel can’t be reached",
      bodyEn: "Your internet connection may be down, or Orvel may be busy for a moment. " +
        "Orvel keeps trying by itself.",
      titleBn: "অর্ভেলর সঙ্গে সংযোগ করা যাচ্ছে না",
      bodyBn: "আপনার ইন্টারনেট সংযোগ বন্ধ থাকতে পারে, অথবা অর্ভেল কিছুক্ষণের জন্য ব্যস্ত। " +
        "অর্ভেল নিজে থেকে চেষ্টা চালিয়ে যাচ্ছে।"
    },
    slow: {
      titleEn: "Orvel is taking longer than usual",
      bodyEn: "Your connection may be slow. Keep this window open, or try again.",
      titleBn: "অর্ভেল খুলতে স্বাভাবিকের চেয়ে বেশি সময় লাগছে",
      bodyBn: "আপনার ইন্টারনেট সংযোগ ধীর হতে পারে। এই উইন্ডোটি খোলা রাখুন, অথবা আবার চেষ্টা করুন।"
    }
  };

  // Only ever a window's own page: in a frame of another page it would open
  // and name what that page chose. The engine does not apply the policy's
  // frame-ancestors to pages of the app's own scheme, so in a frame the page
  // hides itself and does nothing.
  if (window.top !== window.self) {
    document.documentElement.hidden = true;
    return;
  }

  var query = new URLSearchParams(location.search);
  var qa = query.get("qa") === "1";
  var portal = query.get("portal") || "";
  var origin = PORTAL.test(portal) || (qa && LOCAL_QA.test(portal)) ? portal : "";
  var name = (query.get("name") || "Orvel").slice(0, 40);
  var path = query.get("path") || "/";
  if (path.charAt(0) !== "/" || path.charAt(1) === "/" || path.indexOf("\\") !== -1) path = "/";
  var target = origin ? origin + path : "";

  var attempt = 0;
  var countdown = 0;
  var openingTimer = 0;
  var watchers = { every: 0, limit: 0 };
  var busy = false;

  var body = document.body;
  var card = document.getElementById("card");
  var retry = document.getElementById("retry");
  var status = document.getElementById("status");

  function bn(n) {
    return String(n).replace(/[0-9]/g, function (digit) {
      return BN_DIGITS.charAt(Number(digit));
    });
  }

  // A text written again unchanged still makes the engine lay the card and
  // the centred column out anew and repaint them whole; each failed try would.
  function setText(id, text) {
    var element = document.getElementById(id);
    if (element.textContent !== text) element.textContent = text;
  }

  function say(english, bengali) {
    status.textContent = english + " · " + bengali;
  }

  // The page's first frame shows the canvas, the logo and the name. A card put
  // up before that frame (a probe that fails at once, as when the machine has
  // no network) makes the frame wait for the card's layout and fonts, its
  // Bengali texts' fallback font included, so such a card is shown in the
  // frame after the first paint instead. Where the engine cannot tell when
  // that paint happened, or the page is not on screen, it is shown at once,
  // and after a second in any case.
  var painted = !paintIsReported() || document.visibilityState !== "visible";
  var revealWaits = false;
  if (!painted) {
    new PerformanceObserver(function (list, observer) {
      observer.disconnect();
      firstPaintDone();
    }).observe({ type: "paint", buffered: true });
    setTimeout(firstPaintDone, 1000);
  }

  function paintIsReported() {
    var types = window.PerformanceObserver && PerformanceObserver.supportedEntryTypes;
    return !!types && types.indexOf("paint") !== -1;
  }

  function firstPaintDone() {
    if (painted) return;
    painted = true;
    if (revealWaits) {
      revealWaits = false;
      revealCard();
    }
  }

  function revealCard() {
    card.hidden = false;
    retry.focus({ preventScroll: true });
  }

  function cardShown() {
    return !card.hidden || revealWaits;
  }

  function setState(state) {
    body.setAttribute("data-state", state);
    var copy = COPY[state];
    if (!copy) {
      card.hidden = true;
      revealWaits = false;
      return;
    }
    setText("title-en", copy.titleEn);
    setText("body-en", copy.bodyEn);
    setText("title-bn", copy.titleBn);
    setText("body-bn", copy.bodyBn);
    if (cardShown()) return;
    if (painted) revealCard();
    else revealWaits = true;
  }

  // The watchers get a fresh record each time, so that a probe answering
  // after its watch was ended cannot act on a later one.
  function clearTimers() {
    clearInterval(countdown);
    countdown = 0;
    clearInterval(watchers.every);
    clearTimeout(watchers.limit);
    watchers = { every: 0, limit: 0 };
  }

  // Whether the portal answers at all: any HTTP answer counts, whatever its
  // status (a no-cors answer cannot be read and need not be).
  //
  // Sent as a keep-alive request: once this page has started its navigation
  // to the portal, the engine refuses every ordinary request of the page at
  // once, without sending it, until the portal page arrives; a keep-alive
  // request, made to outlive its page, still goes out. Without it the watch
  // would take each refusal for a portal that does not answer.
  function reachable(timeout) {
    if (!origin) return Promise.resolve(false);
    if (qa && LOCAL_QA.test(origin)) return Promise.resolve(true);
    var controller = new AbortController();
    var timer = setTimeout(function () {
      controller.abort();
    }, timeout || 8000);
    return fetch(origin + "/manifest.webmanifest?desktop-check=" + Date.now(), {
      method: "HEAD",
      mode: "no-cors",
      cache: "no-store",
      credentials: "omit",
      referrerPolicy: "no-referrer",
      keepalive: true,
      signal: controller.signal
    }).then(function () {
      clearTimeout(timer);
      return true;
    }, function () {
      clearTimeout(timer);
      return false;
    });
  }

  function showCountdown(n) {
    say("Trying again in " + n + " s", bn(n) + " সেকেন্ড পরে আবার চেষ্টা");
  }

  function failed(state) {
    clearTimeout(openingTimer);
    busy = false;
    retry.disabled = false;
    var slow = state === "slow";
    setState(slow ? "slow" : navigator.onLine === false ? "offline" : "unreachable");

    var waits = slow ? BACKOFF_SLOW : BACKOFF;
    var n = waits[Math.min(attempt, waits.length - 1)];
    attempt += 1;
    clearInterval(countdown);
    showCountdown(n);
    countdown = setInterval(function () {
      n -= 1;
      showCountdown(n);
      if (n <= 0) {
        clearInterval(countdown);
        countdown = 0;
        check();
      }
    }, 1000);
  }

  // The card without a countdown: it waits for the user's Retry.
  function hold() {
    clearTimeout(openingTimer);
    setState(navigator.onLine === false ? "offline" : "unreachable");
  }

  // A probe that answers does not reset `attempt`: the tries end only when the
  // portal page replaces this one, so a portal that answers but keeps failing
  // to load still waits longer each time (30 s, then 60 s when slow).
  function check() {
    if (busy) return;
    busy = true;
    clearTimers();
    if (cardShown()) {
      retry.disabled = true;
      say("Checking…", "যাচাই করা হচ্ছে…");
    }
    reachable(8000).then(function (ok) {
      if (ok) {
        busy = false;
        open();
      } else {
        failed();
      }
    });
  }

  function open() {
    clearTimers();
    if (body.getAttribute("data-state") === "start") {
      setState("opening");
    } else {
      say("Connected. Opening…", "সংযোগ পাওয়া গেছে। খোলা হচ্ছে…");
    }
    location.replace(target);

    // Until the portal page replaces this one.
    var watch = watchers;
    watch.every = setInterval(function () {
      reachable(4000).then(function (ok) {
        if (!ok && watchers === watch) {
          clearTimers();
          endOpening();
          failed();
        }
      });
    }, 4000);
    watch.limit = setTimeout(function () {
      clearTimers();
      endOpening();
      failed("slow");
    }, 25000);
  }

  // Gives up the portal page's navigation before the card goes up. While this
  // page's navigation is pending, an engine that draws without compositing
  // (WebKitGTK without a GPU) puts none of the page's changes on screen: the
  // card would stay out of sight until the portal page came, or forever. The
  // retry opens the portal again as a navigation of its own.
  function endOpening() {
    window.stop();
  }

  document.title = name;
  document.getElementById("product").textContent = name;
  document.getElementById("opening-en").textContent = "Opening " + name + "…";

  // Without a portal to open there is nothing to try again.
  retry.addEventListener("click", function () {
    attempt = 0;
    check();
  });
  window.addEventListener("online", function () {
    if (!target) return;
    attempt = 0;
    check();
  });
  window.addEventListener("offline", function () {
    if (cardShown()) setState("offline");
  });
  document.addEventListener("visibilitychange", function () {
    if (target && document.visibilityState === "visible" && cardShown() && !busy) check();
  });

  if (!target) {
    setState("unreachable");
    retry.disabled = true;
    return;
  }
  if (query.get("mode") === "offline") {
    failed();
    return;
  }
  // The window's page process ended again soon after it was brought back: a
  // page that keeps ending it is not opened again until the user asks.
  if (query.get("mode") === "held") {
    hold();
    return;
  }
  openingTimer = setTimeout(function () {
    if (body.getAttribute("data-state") === "start") setState("opening");
  }, 600);
  check();
})();
