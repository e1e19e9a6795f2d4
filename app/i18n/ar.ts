<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name>zelto</name>
    <message>
        <source>ZELTO Player</source>
        <translation>ZELTO Player</translation>
    </message>
    <message>
        <source>Refresh all</source>
        <translation>تحديث الكل</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>قوائم التشغيل</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Add playlist</source>
        <translation>إضافة قائمة تشغيل</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>LIVE TV</source>
        <translation>البث المباشر</translation>
    </message>
    <message>
        <source>MOVIES</source>
        <translation>أفلام</translation>
    </message>
    <message>
        <source>SERIES</source>
        <translation>مسلسلات</translation>
    </message>
    <message>
        <source>LIVE WITH EPG</source>
        <translation>مباشر مع دليل البرامج</translation>
    </message>
    <message>
        <source>TV GUIDE</source>
        <translation>دليل البرامج</translation>
    </message>
    <message>
        <source>CATCH UP</source>
        <translation>إعادة المشاهدة</translation>
    </message>
    <message>
        <source>MULTISCREEN</source>
        <translation>شاشات متعددة</translation>
    </message>
    <message>
        <source>FAVORITES</source>
        <translation>المفضلة</translation>
    </message>
    <message>
        <source>CONTINUE WATCHING</source>
        <translation>متابعة المشاهدة</translation>
    </message>
    <message>
        <source>SEARCH</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation>البث المباشر</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>أفلام</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>مسلسلات</translation>
    </message>
    <message>
        <source>Live with EPG</source>
        <translation>مباشر مع دليل البرامج</translation>
    </message>
    <message>
        <source>Catch up</source>
        <translation>إعادة المشاهدة</translation>
    </message>
    <message>
        <source>Multiscreen</source>
        <translation>شاشات متعددة</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>المفضلة</translation>
    </message>
    <message>
        <source>Continue watching</source>
        <translation>متابعة المشاهدة</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>متابعة</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>الرئيسية</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>مباشر</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>الفئات</translation>
    </message>
    <message>
        <source>All</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>TV guide</source>
        <translation>دليل البرامج</translation>
    </message>
    <message>
        <source>TV guide grid</source>
        <translation>جدول البرامج</translation>
    </message>
    <message>
        <source>TV guide / catch-up</source>
        <translation>دليل البرامج / إعادة المشاهدة</translation>
    </message>
    <message>
        <source>Order by number</source>
        <translation>ترتيب حسب الرقم</translation>
    </message>
    <message>
        <source>Name A-Z</source>
        <translation>الاسم أ-ي</translation>
    </message>
    <message>
        <source>Name Z-A</source>
        <translation>الاسم ي-أ</translation>
    </message>
    <message>
        <source>Top rated</source>
        <translation>الأعلى تقييمًا</translation>
    </message>
    <message>
        <source>Recently added</source>
        <translation>المضافة حديثًا</translation>
    </message>
    <message>
        <source>Remove from Continue watching</source>
        <translation>إزالة من متابعة المشاهدة</translation>
    </message>
    <message>
        <source>RETRY</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>حاول مرة أخرى</translation>
    </message>
    <message>
        <source>No guide available for this channel</source>
        <translation>لا يتوفر دليل برامج لهذه القناة</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>NOW</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>Watch Live</source>
        <translation>المشاهدة مباشرة</translation>
    </message>
    <message>
        <source>WATCH LIVE</source>
        <translation>المشاهدة مباشرة</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>أمس</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>غدًا</translation>
    </message>
    <message>
        <source>This stream cannot be played</source>
        <translation>يتعذّر تشغيل هذا البث</translation>
    </message>
    <message>
        <source>This video format is not supported by this device's decoder.</source>
        <translation>صيغة الفيديو هذه غير مدعومة من قِبل مفكّك الترميز في هذا الجهاز.</translation>
    </message>
    <message>
        <source>Episodes</source>
        <translation>الحلقات</translation>
    </message>
    <message>
        <source>Channels List</source>
        <translation>قائمة القنوات</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>معلومات</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>الصوت</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>الترجمة</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>نسبة العرض إلى الارتفاع</translation>
    </message>
    <message>
        <source>Picture size</source>
        <translation>حجم الصورة</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>السرعة</translation>
    </message>
    <message>
        <source>Multi-Screen</source>
        <translation>شاشات متعددة</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>No other audio tracks</source>
        <translation>لا توجد مسارات صوتية أخرى</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>ملاءمة</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>تكبير</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>تمديد</translation>
    </message>
    <message>
        <source>Tap an empty tile to choose a channel. Tap a tile for sound. Long-press to change or remove.</source>
        <translation>انقر على مربع فارغ لاختيار قناة. انقر على أي مربع لسماع صوته. اضغط مطولًا للتغيير أو الإزالة.</translation>
    </message>
    <message>
        <source>Change channel</source>
        <translation>تغيير القناة</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Xtream login</source>
        <translation>تسجيل الدخول إلى Xtream</translation>
    </message>
    <message>
        <source>M3U link</source>
        <translation>رابط M3U</translation>
    </message>
    <message>
        <source>SAVE AND SIGN IN</source>
        <translation>حفظ وتسجيل الدخول</translation>
    </message>
    <message>
        <source>Sign in with Xtream</source>
        <translation>تسجيل الدخول باستخدام Xtream</translation>
    </message>
    <message>
        <source>Add M3U link</source>
        <translation>إضافة رابط M3U</translation>
    </message>
    <message>
        <source>Continue demo</source>
        <translation>متابعة العرض التجريبي</translation>
    </message>
    <message>
        <source>Your media, your library</source>
        <translation>وسائطك، مكتبتك</translation>
    </message>
    <message>
        <source>Add from your phone or PC</source>
        <translation>أضف من هاتفك أو حاسوبك</translation>
    </message>
    <message>
        <source>Tap to copy</source>
        <translation>انقر للنسخ</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>Parental control</source>
        <translation>الرقابة الأبوية</translation>
    </message>
    <message>
        <source>Set PIN</source>
        <translation>تعيين رمز PIN</translation>
    </message>
    <message>
        <source>Remove PIN</source>
        <translation>إزالة رمز PIN</translation>
    </message>
    <message>
        <source>Locked categories</source>
        <translation>الفئات المقفلة</translation>
    </message>
    <message>
        <source>Hidden until the PIN is entered</source>
        <translation>مخفية حتى يتم إدخال رمز PIN</translation>
    </message>
    <message>
        <source>Set a PIN first</source>
        <translation>عيّن رمز PIN أولًا</translation>
    </message>
    <message>
        <source>New PIN (4 digits)</source>
        <translation>رمز PIN جديد (4 أرقام)</translation>
    </message>
    <message>
        <source>Default picture size</source>
        <translation>حجم الصورة الافتراضي</translation>
    </message>
    <message>
        <source>TS</source>
        <translation>TS</translation>
    </message>
    <message>
        <source>HLS</source>
        <translation>HLS</translation>
    </message>
    <message>
        <source>Live TV stream format</source>
        <translation>صيغة بث القنوات المباشرة</translation>
    </message>
    <message>
        <source>Try TS for the best picture; use HLS if some channels do not play</source>
        <translation>جرّب TS للحصول على أفضل صورة، واستخدم HLS إذا لم تعمل بعض القنوات</translation>
    </message>
    <message>
        <source>Hardware decoding</source>
        <translation>فك الترميز بالعتاد</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>مسح ذاكرة التخزين المؤقت</translation>
    </message>
    <message>
        <source>Removes temporary images and files. Your playlists and settings stay.</source>
        <translation>يحذف الصور والملفات المؤقتة. تبقى قوائم التشغيل والإعدادات كما هي.</translation>
    </message>
    <message>
        <source>Cache cleared</source>
        <translation>تم مسح ذاكرة التخزين المؤقت</translation>
    </message>
    <message>
        <source>MAC address copied</source>
        <translation>تم نسخ عنوان MAC</translation>
    </message>
    <message>
        <source>Playlist subscription</source>
        <translation>اشتراك قائمة التشغيل</translation>
    </message>
    <message>
        <source>days remaining</source>
        <translation>أيام متبقية</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>غير محدود</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>انتهى</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>غير معروف</translation>
    </message>
    <message>
        <source>Not shown by this playlist</source>
        <translation>لا تعرضه قائمة التشغيل هذه</translation>
    </message>
    <message>
        <source>Its favorites and continue-watching list are deleted too.</source>
        <translation>سيتم أيضًا حذف المفضلة وقائمة متابعة المشاهدة الخاصة بها.</translation>
    </message>
    <message>
        <source>Report a problem</source>
        <translation>الإبلاغ عن مشكلة</translation>
    </message>
    <message>
        <source>Playback / channel</source>
        <translation>التشغيل / القناة</translation>
    </message>
    <message>
        <source>App problem</source>
        <translation>مشكلة في التطبيق</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>أخرى</translation>
    </message>
    <message>
        <source>Do not write passwords or links. Your device ID is sent with the report.</source>
        <translation>لا تكتب كلمات مرور أو روابط. يُرسَل معرّف جهازك مع البلاغ.</translation>
    </message>
    <message>
        <source>SEND</source>
        <translation>إرسال</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>التحقق من وجود تحديثات</translation>
    </message>
    <message>
        <source>You have the latest version</source>
        <translation>لديك أحدث إصدار</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>DOWNLOAD UPDATE</source>
        <translation>تنزيل التحديث</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>سياسة الخصوصية</translation>
    </message>
    <message>
        <source>Terms &amp; Conditions</source>
        <translation>الشروط والأحكام</translation>
    </message>
    <message>
        <source>Delete my data</source>
        <translation>حذف بياناتي</translation>
    </message>
    <message>
        <source>Removes your playlists from this device and your personal data from our server.</source>
        <translation>يحذف قوائم التشغيل من هذا الجهاز وبياناتك الشخصية من خادمنا.</translation>
    </message>
    <message>
        <source>This removes your playlists, favorites and settings from this device, and deletes your personal data on our server. This cannot be undone.</source>
        <translation>سيؤدي هذا إلى إزالة قوائم التشغيل والمفضلة والإعدادات من هذا الجهاز، وحذف بياناتك الشخصية من خادمنا. لا يمكن التراجع عن هذا الإجراء.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>By using this application, you agree to the following</source>
        <translation>باستخدامك هذا التطبيق، فإنك توافق على ما يلي</translation>
    </message>
    <message>
        <source>Could not load this page. Check your internet and try again.</source>
        <translation>تعذّر تحميل هذه الصفحة. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>OPEN IN BROWSER</source>
        <translation>فتح في المتصفح</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>This stream's address is not supported: it does not use a network protocol</source>
        <translation>عنوان هذا البث غير مدعوم: لا يستخدم بروتوكول شبكة</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message>
        <source>Version %1 is available. Click to download.</source>
        <translation>الإصدار %1 متوفر. انقر للتنزيل.</translation>
    </message>
    <message>
        <source>Go to %1 and enter</source>
        <translation>انتقل إلى %1 وأدخل</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>تم النسخ</translation>
    </message>
    <message>
        <source>Fill in server, username and password</source>
        <translation>أدخل الخادم واسم المستخدم وكلمة المرور</translation>
    </message>
    <message>
        <source>Enter the full M3U link (http://...)</source>
        <translation>أدخل رابط M3U كاملًا (http://...)</translation>
    </message>
    <message>
        <source>No channels found in this link</source>
        <translation>لم يتم العثور على قنوات في هذا الرابط</translation>
    </message>
    <message>
        <source>The demo is not available right now. Check your internet and try again.</source>
        <translation>العرض التجريبي غير متاح حاليًا. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Wrong PIN</source>
        <translation>رمز PIN غير صحيح</translation>
    </message>
    <message>
        <source>Current PIN</source>
        <translation>رمز PIN الحالي</translation>
    </message>
    <message>
        <source>Enter PIN to remove</source>
        <translation>أدخل رمز PIN لإزالته</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>أدخل رمز PIN</translation>
    </message>
    <message>
        <source>This download address cannot be opened.</source>
        <translation>يتعذّر فتح عنوان التنزيل هذا.</translation>
    </message>
    <message>
        <source>No categories to show</source>
        <translation>لا توجد فئات لعرضها</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>معرّف الجهاز</translation>
    </message>
    <message>
        <source>Device Key</source>
        <translation>مفتاح الجهاز</translation>
    </message>
    <message>
        <source>This device key was set by another install. Ask support to reset it.</source>
        <translation>عُيّن مفتاح الجهاز هذا من تثبيت آخر. اطلب من الدعم إعادة تعيينه.</translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <translation>الاسم (اختياري)</translation>
    </message>
    <message>
        <source>Server URL (http://host:port)</source>
        <translation>عنوان الخادم (http://host:port)</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>اسم المستخدم</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>M3U / M3U8 link</source>
        <translation>رابط M3U / M3U8</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>رمز PIN</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>الإصدار %1</translation>
    </message>
    <message>
        <source>A new version is available.</source>
        <translation>يتوفر إصدار جديد.</translation>
    </message>
    <message>
        <source>The server did not answer in time: check the address and your connection</source>
        <translation>لم يستجب الخادم في الوقت المحدد: تحقّق من العنوان ومن اتصالك</translation>
    </message>
    <message>
        <source>The server stopped sending the answer: try again</source>
        <translation>توقّف الخادم عن إرسال الرد: حاول مرة أخرى</translation>
    </message>
    <message>
        <source>Server not found: check the address</source>
        <translation>لم يتم العثور على الخادم: تحقّق من العنوان</translation>
    </message>
    <message>
        <source>Connection refused: check the address and port</source>
        <translation>تم رفض الاتصال: تحقّق من العنوان والمنفذ</translation>
    </message>
    <message>
        <source>The secure connection failed: check the address (http or https)</source>
        <translation>فشل الاتصال الآمن: تحقّق من العنوان (http أو https)</translation>
    </message>
    <message>
        <source>The server closed the connection before the answer was complete: try again</source>
        <translation>أغلق الخادم الاتصال قبل اكتمال الرد: حاول مرة أخرى</translation>
    </message>
    <message>
        <source>The server redirected too many times: check the address</source>
        <translation>أعاد الخادم التوجيه مرات كثيرة جدًا: تحقّق من العنوان</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed: check the address</source>
        <translation>أعاد الخادم التوجيه إلى عنوان غير مسموح به: تحقّق من العنوان</translation>
    </message>
    <message>
        <source>The address is not supported: use an http or https address</source>
        <translation>العنوان غير مدعوم: استخدم عنوان http أو https</translation>
    </message>
    <message>
        <source>The server's answer is not valid HTTP: check the address and port</source>
        <translation>رد الخادم ليس HTTP صالحًا: تحقّق من العنوان والمنفذ</translation>
    </message>
    <message>
        <source>The server's answer could not be decoded: try again</source>
        <translation>تعذّر فك ترميز رد الخادم: حاول مرة أخرى</translation>
    </message>
    <message>
        <source>The answer is larger than 2 GB and cannot be loaded</source>
        <translation>حجم الرد أكبر من 2 GB ولا يمكن تحميله</translation>
    </message>
    <message>
        <source>The answer is not valid UTF-8 text</source>
        <translation>الرد ليس نصًا صالحًا بترميز UTF-8</translation>
    </message>
    <message>
        <source>The proxy server failed: check your proxy settings</source>
        <translation>فشل الخادم الوكيل: تحقّق من إعدادات الوكيل</translation>
    </message>
    <message>
        <source>The connection failed: check your connection and try again</source>
        <translation>فشل الاتصال: تحقّق من اتصالك وحاول مرة أخرى</translation>
    </message>
    <message>
        <source>The file cannot be read</source>
        <translation>يتعذّر قراءة الملف</translation>
    </message>
    <message>
        <source>Not enough memory to load this list</source>
        <translation>لا توجد ذاكرة كافية لتحميل هذه القائمة</translation>
    </message>
    <message>
        <source>The load was cancelled</source>
        <translation>تم إلغاء التحميل</translation>
    </message>
    <message>
        <source>Could not reach the server. Check your internet and try again.</source>
        <translation>تعذّر الوصول إلى الخادم. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>The playlist has a line longer than 1 MiB</source>
        <translation>تحتوي قائمة التشغيل على سطر أطول من 1 MiB</translation>
    </message>
    <message>
        <source>The list has an entry larger than 16 MiB</source>
        <translation>تحتوي القائمة على عنصر أكبر من 16 MiB</translation>
    </message>
    <message>
        <source>The list has more than 5,000,000 entries</source>
        <translation>تحتوي القائمة على أكثر من 5,000,000 عنصر</translation>
    </message>
    <message>
        <source>The answer is not valid JSON</source>
        <translation>الرد ليس JSON صالحًا</translation>
    </message>
    <message>
        <source>Wrong username or password</source>
        <translation>اسم المستخدم أو كلمة المرور غير صحيحة</translation>
    </message>
    <message>
        <source>This subscription is expired</source>
        <translation>انتهت صلاحية هذا الاشتراك</translation>
    </message>
    <message>
        <source>Could not load: </source>
        <translation>تعذّر التحميل: </translation>
    </message>
    <message>
        <source>This channel has no stream address</source>
        <translation>لا يوجد عنوان بث لهذه القناة</translation>
    </message>
    <message>
        <source>The episodes could not be read</source>
        <translation>تعذّرت قراءة الحلقات</translation>
    </message>
    <message>
        <source>No episodes</source>
        <translation>لا توجد حلقات</translation>
    </message>
    <message>
        <source>Watch Now</source>
        <translation>شاهد الآن</translation>
    </message>
    <message>
        <source>Added to Favorites</source>
        <translation>أُضيفت إلى المفضلة</translation>
    </message>
    <message>
        <source>Audio codec</source>
        <translation>ترميز الصوت</translation>
    </message>
    <message>
        <source>Decoding</source>
        <translation>فك الترميز</translation>
    </message>
    <message>
        <source>Direct file</source>
        <translation>ملف مباشر</translation>
    </message>
    <message>
        <source>Episode</source>
        <translation>الحلقة</translation>
    </message>
    <message>
        <source>Fit (original ratio)</source>
        <translation>ملاءمة (النسبة الأصلية)</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>العتاد</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message>
        <source>Removed from Favorites</source>
        <translation>أُزيلت من المفضلة</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>الدقة</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>البرمجيات</translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation>صيغة البث</translation>
    </message>
    <message>
        <source>Video codec</source>
        <translation>ترميز الفيديو</translation>
    </message>
    <message>
        <source>Zoom (fill, crop edges)</source>
        <translation>تكبير (ملء مع قص الحواف)</translation>
    </message>
    <message>
        <source>%1 h ago</source>
        <translation>منذ %1 ساعة</translation>
    </message>
    <message>
        <source>%1 min ago</source>
        <translation>منذ %1 دقيقة</translation>
    </message>
    <message>
        <source>Could not load - tap refresh</source>
        <translation>تعذّر التحميل - اضغط تحديث</translation>
    </message>
    <message>
        <source>Last updated: %1</source>
        <translation>آخر تحديث: %1</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>جارٍ التحميل...</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>Date Added: </source>
        <translation>تاريخ الإضافة: </translation>
    </message>
    <message>
        <source>Season </source>
        <translation>الموسم </translation>
    </message>
    <message>
        <source>This product uses the TMDB API but is not endorsed or certified by TMDB.</source>
        <translation>يستخدم هذا المنتج واجهة TMDB البرمجية، لكنه غير معتمد أو موثّق من TMDB.</translation>
    </message>
    <message>
        <source>%1 freed</source>
        <translation>تم تحرير %1</translation>
    </message>
    <message>
        <source>Report sent</source>
        <translation>تم إرسال البلاغ</translation>
    </message>
    <message>
        <source>Search channel</source>
        <translation>ابحث عن قناة</translation>
    </message>
    <message>
        <source>The report was not sent. Try again.</source>
        <translation>لم يتم إرسال البلاغ. حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Your data could not be deleted. Try again.</source>
        <translation>تعذّر حذف بياناتك. حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Your data was deleted on our server, but this device could not remove it. Try again.</source>
        <translation>تم حذف بياناتك من خادمنا، لكن تعذّر على هذا الجهاز إزالتها. حاول مرة أخرى.</translation>
    </message>
    <message numerus="yes">
        <source>%n days remaining</source>
        <translation>
            <numerusform>لم يتبقَّ أي يوم</numerusform>
            <numerusform>يتبقى يوم واحد</numerusform>
            <numerusform>يتبقى يومان</numerusform>
            <numerusform>يتبقى %n أيام</numerusform>
            <numerusform>يتبقى %n يومًا</numerusform>
            <numerusform>يتبقى %n يوم</numerusform>
        </translation>
    </message>
    <message>
        <source>Add to Favorites</source>
        <translation>إضافة إلى المفضلة</translation>
    </message>
    <message>
        <source>Remove from Favorites</source>
        <translation>إزالة من المفضلة</translation>
    </message>
    <message>
        <source>The server sends the answer too slowly: check your connection or try again later</source>
        <translation>يرسل الخادم الإجابة ببطء شديد: تحقّق من اتصالك أو أعد المحاولة لاحقًا</translation>
    </message>
    <message>
        <source>The provider refused the user name, password or link (%1): check them</source>
        <translation>رفض المزوّد اسم المستخدم أو كلمة المرور أو الرابط (%1): تحقّق منها</translation>
    </message>
    <message>
        <source>The address was not found on the server (%1): check the address</source>
        <translation>لم يُعثر على العنوان في الخادم (%1): تحقّق من العنوان</translation>
    </message>
    <message>
        <source>The provider asks to wait before trying again (%1): try again in a minute</source>
        <translation>يطلب المزوّد الانتظار قبل المحاولة مجددًا (%1): أعد المحاولة بعد دقيقة</translation>
    </message>
    <message>
        <source>The provider did not answer (%1): it has a fault, try again later</source>
        <translation>لم يُجب المزوّد (%1): لديه عطل، أعد المحاولة لاحقًا</translation>
    </message>
    <message>
        <source>The server answered with error %1: check the address</source>
        <translation>أجاب الخادم بالخطأ %1: تحقّق من العنوان</translation>
    </message>
    <message>
        <source>The series' details are too large to load</source>
        <translation>تفاصيل المسلسل أكبر من أن تُحمَّل</translation>
    </message>
    <message>
        <source>The channel's programme guide is too large to load</source>
        <translation>دليل برامج القناة أكبر من أن يُحمَّل</translation>
    </message>
    <message>
        <source>The sign-in answer is too large: check the server address</source>
        <translation>إجابة تسجيل الدخول كبيرة جدًا: تحقّق من عنوان الخادم</translation>
    </message>
    <message>
        <source>The lists could not be read: try again</source>
        <translation>تعذّرت قراءة القوائم: أعد المحاولة</translation>
    </message>
    <message>
        <source>Refresh failed: %1. Lists from %2</source>
        <translation>فشل التحديث: %1. القوائم من %2</translation>
    </message>
    <message>
        <source>%1 could not be refreshed: %2</source>
        <translation>تعذّر تحديث %1: %2</translation>
    </message>
    <message>
        <source>Expires today</source>
        <translation>ينتهي اليوم</translation>
    </message>
    <message>
        <source>The movie's details are too large to load</source>
        <translation>تفاصيل الفيلم أكبر من أن تُحمَّل</translation>
    </message>
    <message>
        <source>Director: </source>
        <translation>المخرج: </translation>
    </message>
    <message>
        <source>Release date: </source>
        <translation>تاريخ الإصدار: </translation>
    </message>
    <message>
        <source>Your changes could not be saved: the disk is full</source>
        <translation>تعذّر حفظ التغييرات: القرص ممتلئ</translation>
    </message>
    <message>
        <source>Your changes could not be saved: check that the data folder can be written</source>
        <translation>تعذّر حفظ التغييرات: تحقّق من إمكانية الكتابة في مجلد البيانات</translation>
    </message>
    <message>
        <source>Repeat the new PIN</source>
        <translation>أعد إدخال رمز PIN الجديد</translation>
    </message>
    <message>
        <source>The PINs do not match</source>
        <translation>رمزا PIN غير متطابقين</translation>
    </message>
    <message>
        <source>NEXT</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>%1 - TV guide</source>
        <translation>%1 - دليل البرامج</translation>
    </message>
    <message>
        <source>%1h %2</source>
        <translation>%1 س %2</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 د</translation>
    </message>
    <message>
        <source>About</source>
        <translation>حول التطبيق</translation>
    </message>
    <message>
        <source>Added from the website. Remove it at %1</source>
        <translation>أُضيفت من الموقع. احذفها من %1</translation>
    </message>
    <message>
        <source>Cast:</source>
        <translation>طاقم التمثيل:</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>تغيير رمز PIN</translation>
    </message>
    <message>
        <source>Delete "%1"?</source>
        <translation>حذف «%1»؟</translation>
    </message>
    <message>
        <source>Demo</source>
        <translation>تجريبي</translation>
    </message>
    <message>
        <source>Describe the problem</source>
        <translation>صف المشكلة</translation>
    </message>
    <message>
        <source>Favorite</source>
        <translation>المفضلة</translation>
    </message>
    <message>
        <source>Hide locked categories</source>
        <translation>إخفاء الفئات المقفلة</translation>
    </message>
    <message>
        <source>Show locked categories</source>
        <translation>إظهار الفئات المقفلة</translation>
    </message>
    <message>
        <source>MAC: %1 (tap to copy)</source>
        <translation>MAC: %1 (اضغط للنسخ)</translation>
    </message>
    <message>
        <source>My playlist</source>
        <translation>قائمتي</translation>
    </message>
    <message>
        <source>No episodes found</source>
        <translation>لم يتم العثور على حلقات</translation>
    </message>
    <message>
        <source>No favorites yet. Long-press a channel or movie to add one.</source>
        <translation>لا توجد مفضلات بعد. اضغط مطولاً على قناة أو فيلم لإضافته.</translation>
    </message>
    <message>
        <source>Nothing here</source>
        <translation>لا يوجد شيء هنا</translation>
    </message>
    <message>
        <source>Nothing to continue yet</source>
        <translation>لا يوجد ما تتابع مشاهدته بعد</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>المشغل</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>الخصوصية</translation>
    </message>
    <message>
        <source>Subscription</source>
        <translation>الاشتراك</translation>
    </message>
    <message>
        <source>Tap a past program with the replay icon to watch it (catch-up).</source>
        <translation>اضغط على برنامج سابق يحمل أيقونة الإعادة لمشاهدته (المشاهدة اللاحقة).</translation>
    </message>
    <message>
        <source>Track %1</source>
        <translation>المسار %1</translation>
    </message>
    <message>
        <source>Turn ON only if your device plays video smoothly with it. OFF is safest (always shows picture).</source>
        <translation>فعّله فقط إذا كان جهازك يعرض الفيديو بسلاسة معه. الإيقاف هو الأكثر أماناً (تظهر الصورة دائماً).</translation>
    </message>
    <message>
        <source>Specials</source>
        <translation>الحلقات الخاصة</translation>
    </message>
    <message>
        <source>The channel is not answering</source>
        <translation>القناة لا تستجيب</translation>
    </message>
    <message>
        <source>The provider refused this stream</source>
        <translation>رفض المزوّد هذا البث</translation>
    </message>
    <message>
        <source>This is not a video stream</source>
        <translation>هذا ليس بث فيديو</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>جارٍ الاتصال بـ %1…</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>التفاصيل</translation>
    </message>
    <message>
        <source>Next Episode</source>
        <translation>الحلقة التالية</translation>
    </message>
    <message>
        <source>Next episode</source>
        <translation>الحلقة التالية</translation>
    </message>
    <message>
        <source>Play now</source>
        <translation>تشغيل الآن</translation>
    </message>
</context>
</TS>
